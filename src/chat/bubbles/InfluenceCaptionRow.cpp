#include "chat/bubbles/InfluenceCaptionRow.h"

#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace {

// Tertiary labels are the primary ink, much lighter.
constexpr qreal kTertiaryAlpha = 0.3;

} // namespace

InfluenceCaptionRow::InfluenceCaptionRow(const QString& symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_text(text)
{
    setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_linked)
            activate();
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
}

void InfluenceCaptionRow::setLink(bool linked, const QString& toolTip, const QString& accessibleLabel)
{
    m_linked = linked;
    setToolTip(linked ? toolTip : QString());
    setAccessibleName(accessibleLabel);
    setFocusPolicy(linked ? Qt::TabFocus : Qt::NoFocus);
    if (linked)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void InfluenceCaptionRow::applyTheme(const KavoTheme& theme)
{
    QColor color = theme.ink.primary;
    color.setAlphaF(kTertiaryAlpha);
    if (color == m_color)
        return;
    m_color = color;
    update();
}

int InfluenceCaptionRow::textWidth(int width) const
{
    return qMax(1, width - fontMetrics().height() - kSpacing);
}

QStringList InfluenceCaptionRow::visibleLines(int width) const
{
    const int available = textWidth(width);
    const QFontMetrics metrics(font());
    // Hard line breaks of the caption break the layout too.
    QString text = m_text;
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(available);
        if (lines.size() == kMaximumLines - 1) {
            // The last allowed line ends with "…" when any text follows it.
            qsizetype end = text.indexOf(QChar::LineSeparator, line.textStart());
            if (end < 0)
                end = text.size();
            const QString segment = text.mid(line.textStart(), end - line.textStart());
            const bool moreFollows = end < text.size();
            if (metrics.horizontalAdvance(segment) > available) {
                lines.append(metrics.elidedText(segment, Qt::ElideRight, available));
            } else if (moreFollows) {
                const int ellipsis = metrics.horizontalAdvance(QChar(0x2026));
                QString cut = metrics.elidedText(segment, Qt::ElideRight, available - ellipsis);
                if (!cut.endsWith(QChar(0x2026)))
                    cut.append(QChar(0x2026));
                lines.append(cut);
            } else {
                lines.append(segment);
            }
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

int InfluenceCaptionRow::heightForWidth(int width) const
{
    return int(visibleLines(width).size()) * fontMetrics().lineSpacing();
}

QSize InfluenceCaptionRow::sizeHint() const
{
    const int singleLine = fontMetrics().horizontalAdvance(m_text) + fontMetrics().height() + kSpacing;
    const int width = qMin(singleLine, 480);
    return QSize(width, heightForWidth(width));
}

QSize InfluenceCaptionRow::minimumSizeHint() const
{
    return QSize(fontMetrics().height() * 3, fontMetrics().lineSpacing());
}

bool InfluenceCaptionRow::hitButton(const QPoint& pos) const
{
    return m_linked && rect().contains(pos);
}

void InfluenceCaptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int symbolSize = metrics.height();
    // The symbol sits on the first line's baseline.
    const QPixmap symbol = SymbolIcon::pixmap(m_symbol, m_color, symbolSize, devicePixelRatioF());
    painter.drawPixmap(QRect(0, 0, symbolSize, symbolSize), symbol);

    painter.setPen(m_color);
    painter.setFont(font());
    const int x = symbolSize + kSpacing;
    int baseline = metrics.ascent();
    for (const QString& line : visibleLines(width())) {
        painter.drawText(QPoint(x, baseline), line);
        baseline += metrics.lineSpacing();
    }
    // A focus ring only when the keyboard moved focus here, as for the desktop's flat buttons.
    if (hasFocus() && m_linked && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QColor ring = m_color;
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
