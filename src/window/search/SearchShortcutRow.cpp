#include "window/search/SearchShortcutRow.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kShortcutRowHorizontalInset = 8;
constexpr int kShortcutRowVerticalInset = 4;
constexpr int kShortcutRowSymbolSize = 14;
constexpr int kShortcutRowSpacing = 8;
constexpr int kShortcutRowLineSpacing = 1;
} // namespace

SearchShortcutRow::SearchShortcutRow(const QString& symbol, const QString& title, const QString& detail,
                                     QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_title(title), m_detail(detail)
{
    setText(title);
    setAccessibleName(detail.isEmpty() ? title : title + QStringLiteral(", ") + detail);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SearchShortcutRow::setColors(const QColor& primary, const QColor& tertiary)
{
    m_primary = primary;
    m_tertiary = tertiary;
    update();
}

QSize SearchShortcutRow::sizeHint() const
{
    const QFontMetrics body(font());
    int height = body.height();
    if (!m_detail.isEmpty())
        height += kShortcutRowLineSpacing + QFontMetrics(KavoFonts::caption2(font())).height();
    height = std::max(height, kShortcutRowSymbolSize);
    return QSize(120, height + 2 * kShortcutRowVerticalInset);
}

void SearchShortcutRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus() || isDown())
        painter.fillRect(rect(), withScaledAlpha(m_tertiary, isDown() ? 0.18 : 0.10));

    const QRect content = rect().adjusted(kShortcutRowHorizontalInset, kShortcutRowVerticalInset,
                                          -kShortcutRowHorizontalInset, -kShortcutRowVerticalInset);
    const QPixmap glyph = SymbolIcon::pixmap(m_symbol, m_tertiary, kShortcutRowSymbolSize, devicePixelRatioF());
    painter.drawPixmap(QRect(content.left(), content.center().y() - kShortcutRowSymbolSize / 2 + 1,
                             kShortcutRowSymbolSize, kShortcutRowSymbolSize),
                       glyph);

    const int left = content.left() + kShortcutRowSymbolSize + kShortcutRowSpacing;
    const int width = std::max(0, content.right() - left);
    const QFontMetrics body(font());
    const QFont captionFont = KavoFonts::caption2(font());
    const QFontMetrics caption(captionFont);
    int textHeight = body.height();
    if (!m_detail.isEmpty())
        textHeight += kShortcutRowLineSpacing + caption.height();
    int y = content.top() + (content.height() - textHeight) / 2;
    painter.setFont(font());
    painter.setPen(m_primary);
    painter.drawText(QRect(left, y, width, body.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     body.elidedText(m_title, Qt::ElideRight, width));
    if (!m_detail.isEmpty()) {
        y += body.height() + kShortcutRowLineSpacing;
        painter.setFont(captionFont);
        painter.setPen(m_tertiary);
        painter.drawText(QRect(left, y, width, caption.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         caption.elidedText(m_detail, Qt::ElideRight, width));
    }
}
