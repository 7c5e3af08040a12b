#include "window/sidebar/SidebarRowPainter.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "window/ConversationDates.h"
#include "window/sidebar/SidebarDisplayRows.h"
#include "window/sidebar/SidebarListItems.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kSidebarTileSize = 22;
constexpr int kSidebarDotSize = 6;
constexpr int kModernRowSpacing = 9;
constexpr int kClassicRowSpacing = 4;

QRectF sidebarHighlightRect(const QRect& content)
{
    return QRectF(content).adjusted(-4, 2, 4, -2);
}

} // namespace

QColor SidebarRowStyle::accent() const
{
    return modern() ? theme.accent.base : KavoSystemColors::blue(appearance);
}

QColor SidebarRowStyle::tertiary() const
{
    return withScaledAlpha(theme.ink.secondary, 0.6);
}

QFont SidebarRowStyle::bodyFont(bool semibold) const
{
    return KavoFonts::withPixelSize(base, KavoFonts::kBodyPixelSize, semibold);
}

QFont SidebarRowStyle::subheadlineFont(bool semibold) const
{
    return KavoFonts::withPixelSize(base, KavoFonts::kSubheadlinePixelSize, semibold);
}

QFont SidebarRowStyle::captionFont() const
{
    return KavoFonts::withPixelSize(base, KavoFonts::kCaptionPixelSize);
}

QFont SidebarRowStyle::caption2Font() const
{
    return KavoFonts::withPixelSize(base, KavoFonts::kCaption2PixelSize);
}

QFont SidebarRowStyle::systemFont(int pixelSize, QFont::Weight weight) const
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void SidebarRowPainter::setStyle(const SidebarRowStyle& style)
{
    if (style.theme != m_style.theme || style.layout != m_style.layout || style.appearance != m_style.appearance)
        m_symbols.clear();
    m_style = style;
}

QRect SidebarRowPainter::contentRect(const QRect& row, bool indented)
{
    const int leading = SidebarListMetrics::sideInset + (indented ? SidebarListMetrics::folderChildIndent : 0);
    return row.adjusted(leading, 0, -SidebarListMetrics::sideInset, 0);
}

QPixmap SidebarRowPainter::symbol(const QString& name, const QColor& color, int size)
{
    const QString key = name + QLatin1Char('@') + color.name(QColor::HexArgb) + QLatin1Char('@') + QString::number(size);
    if (const auto found = m_symbols.constFind(key); found != m_symbols.cend())
        return *found;
    // Drawn at twice the size so the glyph stays sharp on dense screens.
    QPixmap pixmap = SymbolIcon::pixmap(name, color, size, 2.0);
    m_symbols.insert(key, pixmap);
    return pixmap;
}

void SidebarRowPainter::paintIconTile(QPainter& painter, const QRectF& tile, const QString& symbolName, bool accent)
{
    const QColor glyph = accent ? m_style.theme.accent.base : m_style.tertiary();
    const QColor fill = accent ? withAlpha(m_style.theme.accent.base, 0.16) : withAlpha(m_style.secondary(), 0.06);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(tile);
    const int glyphSize = 11;
    painter.drawPixmap(QRectF(tile.center().x() - glyphSize / 2.0, tile.center().y() - glyphSize / 2.0, glyphSize, glyphSize),
                       symbol(symbolName, glyph, glyphSize), QRectF());
    painter.restore();
}

void SidebarRowPainter::paintFolderRow(QPainter& painter, const QRect& row, const ConversationFolder& folder,
                                       qreal chevronTurn, bool selected)
{
    const bool modern = m_style.modern();
    const QRect content = contentRect(row, false);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(m_style.accent(), 0.2));
        painter.drawRoundedRect(sidebarHighlightRect(content), 6, 6);
    }
    int x = content.left();
    const int chevronWidth = modern ? 8 : 12;
    const int chevronSize = modern ? 9 : 11;
    const QPixmap chevron = symbol(QStringLiteral("chevron.right"), m_style.tertiary(), chevronSize);
    painter.save();
    painter.translate(x + chevronWidth / 2.0, content.center().y() + 0.5);
    painter.rotate(90.0 * chevronTurn);
    painter.drawPixmap(QRectF(-chevronSize / 2.0, -chevronSize / 2.0, chevronSize, chevronSize), chevron, QRectF());
    painter.restore();
    x += chevronWidth + (modern ? kModernRowSpacing : 8);

    QFont nameFont;
    if (modern) {
        paintIconTile(painter, QRectF(x, content.center().y() - kSidebarTileSize / 2.0 + 0.5, kSidebarTileSize, kSidebarTileSize),
                      QStringLiteral("folder"), selected);
        x += kSidebarTileSize + kModernRowSpacing;
        nameFont = m_style.subheadlineFont();
    } else {
        const int iconSize = 15;
        painter.drawPixmap(QRectF(x, content.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize),
                           symbol(QStringLiteral("folder"), m_style.accent(), iconSize), QRectF());
        x += iconSize + 6;
        nameFont = m_style.bodyFont();
    }
    painter.setFont(nameFont);
    painter.setPen(m_style.primary());
    const QRect nameRect(x, content.top(), std::max(0, content.right() - x), content.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(folder.name, Qt::ElideRight, nameRect.width()));
    painter.restore();
}

QString SidebarRowPainter::dateLine(const Conversation& conversation, const QDateTime& now, const QTimeZone& zone)
{
    if (isLegacyDateTitle(conversation.title))
        return {};
    const std::optional<QDateTime> created = parseConversationDate(conversation.createdAt, zone);
    if (!created)
        return {};
    return relativeConversationDateLabel(*created, now, zone);
}

QString SidebarRowPainter::cachedDateLine(const Conversation& conversation, const QDateTime& now)
{
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    if (minute != m_dateLinesMinute) {
        m_dateLines.clear();
        m_dateLinesMinute = minute;
        m_dateLinesZone = QTimeZone::systemTimeZone();
    }
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const QString key = conversation.createdAt + QChar(0x1F) + conversation.title;
    if (const auto found = m_dateLines.constFind(key); found != m_dateLines.cend() && found->until > nowMs) {
        m_nextDateChange = std::min(m_nextDateChange, found->until);
        return found->text;
    }
    // Bounded: a long scroll through thousands of rows must not keep every label.
    if (m_dateLines.size() > 2000)
        m_dateLines.clear();
    DateLine line{dateLine(conversation, now, m_dateLinesZone), (minute + 1) * 60 * 1000};
    // "Just now" lasts a minute from the creation time, not to the turn of the clock's minute.
    if (!line.text.isEmpty()) {
        const std::optional<QDateTime> created = parseConversationDate(conversation.createdAt, m_dateLinesZone);
        const qint64 createdMs = created ? created->toMSecsSinceEpoch() : 0;
        if (created && std::abs(nowMs - createdMs) < 60 * 1000)
            line.until = std::min(line.until, createdMs + 60 * 1000);
    }
    m_nextDateChange = std::min(m_nextDateChange, line.until);
    m_dateLines.insert(key, line);
    return line.text;
}

qint64 SidebarRowPainter::takeNextDateChange()
{
    return std::exchange(m_nextDateChange, std::numeric_limits<qint64>::max());
}

QRect SidebarRowPainter::unreadDotRect(const QRect& row, const Conversation& conversation, bool indented) const
{
    const QRect content = contentRect(row, indented);
    const int top = content.center().y() - kSidebarDotSize / 2 + 1;
    if (m_style.modern())
        return QRect(content.right() - kSidebarDotSize + 1, top, kSidebarDotSize, kSidebarDotSize);
    // Classic: the dot follows the title.
    int x = content.left();
    if (isSidebarFlagSet(conversation.pinned))
        x += QFontMetrics(m_style.caption2Font()).height() + kClassicRowSpacing;
    const QFont titleFont = m_style.bodyFont(true);
    const int available = std::max(0, content.right() + 1 - x - kClassicRowSpacing - kSidebarDotSize);
    // Rounded up, so the title drawn before the dot is never elided by a fraction of a pixel.
    const int titleWidth = int(std::ceil(QFontMetricsF(titleFont).horizontalAdvance(conversation.title))) + 1;
    x += std::min(titleWidth, available) + kClassicRowSpacing;
    return QRect(x, top, kSidebarDotSize, kSidebarDotSize);
}

void SidebarRowPainter::paintConversationRow(QPainter& painter, const QRect& row, const Conversation& conversation,
                                             bool indented, bool selected, bool mentioned, const QDateTime& now)
{
    const bool modern = m_style.modern();
    const QRect content = contentRect(row, indented);
    if (selected)
        paintSelection(painter, row, indented);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pinned = isSidebarFlagSet(conversation.pinned);
    const QRect dot = unreadDotRect(row, conversation, indented);
    if (modern) {
        int x = content.left();
        paintIconTile(painter, QRectF(x, content.center().y() - kSidebarTileSize / 2.0 + 0.5, kSidebarTileSize, kSidebarTileSize),
                      QStringLiteral("bubble.left"), selected);
        x += kSidebarTileSize + kModernRowSpacing;
        int right = content.right() + 1;
        if (mentioned)
            right = dot.left() - kModernRowSpacing;
        if (pinned) {
            const int pinSize = 9;
            painter.drawPixmap(QRectF(right - pinSize, content.center().y() - pinSize / 2.0 + 0.5, pinSize, pinSize),
                               symbol(QStringLiteral("pin.fill"), m_style.tertiary(), pinSize), QRectF());
            right -= pinSize + kModernRowSpacing;
        }
        const QFont titleFont = m_style.subheadlineFont(mentioned);
        const QFont dateFont = m_style.caption2Font();
        const QString date = cachedDateLine(conversation, now);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics dateMetrics(dateFont);
        const int textHeight = titleMetrics.height() + (date.isEmpty() ? 0 : 1 + dateMetrics.height());
        int y = content.top() + (content.height() - textHeight) / 2;
        const int width = std::max(0, right - x);
        painter.setFont(titleFont);
        painter.setPen(m_style.primary());
        painter.drawText(QRect(x, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(conversation.title, Qt::ElideRight, width));
        if (!date.isEmpty()) {
            y += titleMetrics.height() + 1;
            painter.setFont(dateFont);
            painter.setPen(m_style.tertiary());
            painter.drawText(QRect(x, y, width, dateMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             dateMetrics.elidedText(date, Qt::ElideRight, width));
        }
    } else {
        int x = content.left();
        if (pinned) {
            const int pinSize = QFontMetrics(m_style.caption2Font()).height();
            painter.drawPixmap(QRectF(x, content.center().y() - pinSize / 2.0 + 0.5, pinSize, pinSize),
                               symbol(QStringLiteral("pin.fill"), m_style.secondary(), pinSize), QRectF());
            x += pinSize + kClassicRowSpacing;
        }
        const QFont titleFont = m_style.bodyFont(mentioned);
        const int right = mentioned ? dot.left() - kClassicRowSpacing : content.right() + 1;
        const int width = std::max(0, right - x);
        painter.setFont(titleFont);
        painter.setPen(m_style.primary());
        painter.drawText(QRect(x, content.top(), width, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(titleFont).elidedText(conversation.title, Qt::ElideRight, width));
    }
    if (mentioned) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.accent());
        painter.drawEllipse(dot);
    }
    painter.restore();
}

void SidebarRowPainter::paintSelection(QPainter& painter, const QRect& row, bool indented)
{
    const bool modern = m_style.modern();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(m_style.accent(), modern ? 0.12 : 0.22));
    painter.drawRoundedRect(sidebarHighlightRect(contentRect(row, indented)), modern ? 8 : 6, modern ? 8 : 6);
    painter.restore();
}

void SidebarRowPainter::paintFocusMark(QPainter& painter, const QRect& row, bool indented)
{
    const bool modern = m_style.modern();
    const qreal radius = modern ? 8 : 6;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_style.accent(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(sidebarHighlightRect(contentRect(row, indented)).adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void SidebarRowPainter::paintTrashRow(QPainter& painter, const QRect& row, const Conversation& conversation)
{
    const QRect content = contentRect(row, false);
    painter.save();
    const QFont caption = m_style.captionFont();
    const int iconSize = QFontMetrics(caption).height();
    painter.drawPixmap(QRectF(content.left(), content.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize),
                       symbol(QStringLiteral("trash"), m_style.secondary(), iconSize), QRectF());
    const int x = content.left() + iconSize + 6;
    const QFont titleFont = m_style.modern() ? m_style.subheadlineFont() : m_style.bodyFont();
    const int width = std::max(0, content.right() + 1 - x);
    painter.setFont(titleFont);
    painter.setPen(m_style.secondary());
    painter.drawText(QRect(x, content.top(), width, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(conversation.title, Qt::ElideRight, width));
    painter.restore();
}

void SidebarRowPainter::paintSectionHeader(QPainter& painter, const QRect& row, const QString& title)
{
    const QRect content = contentRect(row, false);
    painter.save();
    if (m_style.modern()) {
        QFont font = m_style.systemFont(10, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        painter.setFont(font);
        painter.setPen(m_style.tertiary());
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, title.toUpper());
    } else {
        painter.setFont(m_style.systemFont(11, QFont::DemiBold));
        painter.setPen(m_style.secondary());
        painter.drawText(content.adjusted(0, 4, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    painter.restore();
}

QRect SidebarRowPainter::emptyTrashButtonRect(const QRect& row) const
{
    const QRect content = contentRect(row, false);
    const QFontMetrics metrics(m_style.captionFont());
    const int width = metrics.horizontalAdvance(QStringLiteral("Empty Trash")) + 8;
    const int height = metrics.height() + 6;
    const int top = content.center().y() - height / 2 + (m_style.modern() ? 0 : 2);
    return QRect(content.right() + 1 - width, top, width, height);
}

void SidebarRowPainter::paintTrashHeader(QPainter& painter, const QRect& row, bool canEmpty, bool emptyPressed)
{
    if (m_style.modern()) {
        paintSectionHeader(painter, row, QStringLiteral("Trash"));
    } else {
        const QRect content = contentRect(row, false).adjusted(0, 4, 0, 0);
        painter.save();
        const QFont font = m_style.subheadlineFont(true);
        const int iconSize = QFontMetrics(font).height();
        painter.drawPixmap(QRectF(content.left(), content.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize),
                           symbol(QStringLiteral("trash"), m_style.accent(), iconSize), QRectF());
        painter.setFont(font);
        painter.setPen(m_style.secondary());
        painter.drawText(content.adjusted(iconSize + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Trash"));
        painter.restore();
    }
    const QRect button = emptyTrashButtonRect(row);
    painter.save();
    if (emptyPressed && canEmpty) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(m_style.secondary(), 0.12));
        painter.drawRoundedRect(QRectF(button), 4, 4);
    }
    painter.setFont(m_style.captionFont());
    painter.setPen(canEmpty ? m_style.secondary() : withScaledAlpha(m_style.secondary(), 0.45));
    painter.drawText(button, Qt::AlignCenter, QStringLiteral("Empty Trash"));
    painter.restore();
}

QString SidebarRowPainter::trashNoteText()
{
    return QStringLiteral("Conversations you move to Trash appear here. Restore them or erase permanently.");
}

QString SidebarRowPainter::unreadHelpText()
{
    return QStringLiteral("This thread has unread automation activity. Open to clear.");
}

int SidebarRowPainter::trashNoteTextHeight(int listWidth) const
{
    const int width = std::max(1, listWidth - 2 * SidebarListMetrics::sideInset);
    return QFontMetrics(m_style.captionFont()).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, trashNoteText()).height();
}

void SidebarRowPainter::paintTrashNote(QPainter& painter, const QRect& row)
{
    const QRect content = contentRect(row, false).adjusted(0, SidebarListMetrics::notePadding, 0, -SidebarListMetrics::notePadding);
    painter.save();
    painter.setFont(m_style.captionFont());
    painter.setPen(m_style.secondary());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, trashNoteText());
    painter.restore();
}

void SidebarRowPainter::paintDropIndicator(QPainter& painter, const QRect& row, bool indented)
{
    const QRect content = contentRect(row, indented);
    painter.fillRect(QRectF(content.left() + 2, row.top(), content.width() - 4, 2), withAlpha(m_style.accent(), 0.95));
}
