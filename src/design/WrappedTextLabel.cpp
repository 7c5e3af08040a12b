#include "design/WrappedTextLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>

namespace {

// Before the label has its width: as wide as its text's longest line would be.
constexpr int kWrappedLabelUnboundedWidth = QWIDGETSIZE_MAX / 2;
constexpr QChar kWrappedLabelEllipsis(0x2026);

QString wrappedLineWithoutTrailingSpace(QString line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    line.truncate(end);
    return line;
}

} // namespace

WrappedTextLabel::WrappedTextLabel(QWidget* parent) : KeptTextLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void WrappedTextLabel::setLineLimit(int lines)
{
    m_lineLimit = std::max(0, lines);
    if (m_lineLimit > 0)
        showLimited();
}

void WrappedTextLabel::setWholeText(const QString& text)
{
    if (m_lineLimit <= 0) {
        setText(text);
        return;
    }
    m_wholeText = text;
    showLimited();
}

QString WrappedTextLabel::limitedText(const QString& text, const QFont& font, int width, int lines, bool* cut)
{
    if (cut)
        *cut = false;
    width = std::max(1, width);
    const QFontMetrics metrics(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    QStringList shown;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs.at(p);
        QList<QPair<int, int>> ranges; // (start, length) of each line
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ranges.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();
        if (ranges.isEmpty())
            ranges.append({0, 0});
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            const bool more = i + 1 < ranges.size() || p + 1 < paragraphs.size();
            if (lines > 0 && shown.size() + 1 == lines && more) {
                // The last line shown ends with "…": its paragraph cut where it runs out of room,
                // or the mark after it when the lines left out come after it.
                const QString rest = paragraph.mid(ranges.at(i).first);
                QString last = metrics.elidedText(rest, Qt::ElideRight, width);
                if (last == rest) {
                    const QString marked = wrappedLineWithoutTrailingSpace(rest) + kWrappedLabelEllipsis;
                    last = metrics.horizontalAdvance(marked) <= width
                        ? marked
                        : metrics.elidedText(rest, Qt::ElideRight, width - metrics.horizontalAdvance(kWrappedLabelEllipsis));
                }
                shown << last;
                if (cut)
                    *cut = true;
                return shown.join(QLatin1Char('\n'));
            }
            // The spaces a soft break leaves at a line's end go, which the wrap hangs past the width.
            const QString line = paragraph.mid(ranges.at(i).first, ranges.at(i).second);
            shown << (i + 1 < ranges.size() ? wrappedLineWithoutTrailingSpace(line) : line);
        }
    }
    // Every line broken where it wraps here, so the label lays out exactly these lines.
    return shown.join(QLatin1Char('\n'));
}

bool WrappedTextLabel::selectable() const
{
    return textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

int WrappedTextLabel::textWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return width - margins.left() - margins.right() - 2 * margin();
}

QString WrappedTextLabel::limitedFor(int width) const
{
    const Inputs inputs{m_wholeText, font(), contentsMargins(), margin(), indent(), m_lineLimit, 0};
    if (!(inputs == m_limitedFor) || width != m_limitedWidth) {
        m_limitedFor = inputs;
        m_limitedWidth = width;
        m_limitedCut = false;
        m_limited = m_wholeText.isEmpty() ? QString()
                                          : limitedText(m_wholeText, font(), textWidth(width), m_lineLimit, &m_limitedCut);
    }
    return m_limited;
}

QString WrappedTextLabel::shownText() const
{
    if (m_lineLimit <= 0)
        return text();
    return limitedFor(m_laidOut ? width() : kWrappedLabelUnboundedWidth);
}

bool WrappedTextLabel::isCut() const
{
    if (m_lineLimit <= 0)
        return false;
    limitedFor(m_laidOut ? width() : kWrappedLabelUnboundedWidth);
    return m_limitedCut;
}

bool WrappedTextLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && isCut()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), m_wholeText, this);
        return true;
    }
    return KeptTextLabel::event(event);
}

QString WrappedTextLabel::paintedText() const
{
    return m_lineLimit > 0 && !selectable() ? shownText() : text();
}

void WrappedTextLabel::showLimited()
{
    // A plain label paints the cut; a selectable one selects from the text it holds.
    setText(selectable() ? shownText() : m_wholeText);
}

void WrappedTextLabel::resizeEvent(QResizeEvent* event)
{
    KeptTextLabel::resizeEvent(event);
    m_laidOut = true;
    if (m_lineLimit > 0 && selectable() && event->size().width() != event->oldSize().width())
        showLimited();
}

void WrappedTextLabel::changeEvent(QEvent* event)
{
    KeptTextLabel::changeEvent(event);
    if (m_lineLimit > 0 && selectable() && (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange))
        showLimited();
}

int WrappedTextLabel::heightOfLines(int lines) const
{
    // Measured as QLabel lays lines out: a selectable label's lines stand taller than the font's
    // line spacing.
    static QHash<QString, int> known;
    const QString key = QStringLiteral("%1|%2|%3").arg(font().key()).arg(int(textInteractionFlags())).arg(lines);
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    QLabel probe(QStringList(lines, QStringLiteral("X")).join(QLatin1Char('\n')));
    probe.setTextFormat(Qt::PlainText);
    probe.setWordWrap(true);
    probe.setFont(font());
    probe.setTextInteractionFlags(textInteractionFlags());
    const int height = probe.heightForWidth(kWrappedLabelUnboundedWidth);
    known.insert(key, height);
    return height;
}

int WrappedTextLabel::heightForWidth(int width) const
{
    Inputs inputs{m_lineLimit > 0 ? m_wholeText : text(), font(), contentsMargins(), margin(), indent(),
                  m_lineLimit, int(textInteractionFlags())};
    if (!(inputs == m_measuredFor)) {
        m_measuredFor = std::move(inputs);
        m_heights.clear();
    }
    for (const QPair<int, int>& known : std::as_const(m_heights)) {
        if (known.first == width)
            return known.second;
    }
    ++m_measureCount;
    int height = 0;
    if (m_lineLimit > 0 && !m_wholeText.isEmpty()) {
        const QMargins margins = contentsMargins();
        const qsizetype lines = limitedText(m_wholeText, font(), textWidth(width), m_lineLimit).count(QLatin1Char('\n')) + 1;
        height = heightOfLines(int(lines)) + margins.top() + margins.bottom() + 2 * margin();
    } else {
        height = QLabel::heightForWidth(width);
    }
    if (m_heights.size() == kRememberedWidths)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

QSize WrappedTextLabel::sizeHint() const
{
    const QSize whole = KeptTextLabel::sizeHint();
    if (m_lineLimit <= 0)
        return whole;
    // As wide as QLabel would have the whole text, as high as the lines shown at that width.
    return {whole.width(), heightForWidth(whole.width())};
}

QSize WrappedTextLabel::minimumSizeHint() const
{
    if (m_lineLimit <= 0)
        return KeptTextLabel::minimumSizeHint();
    // Any width holds the text: what does not fit ends in "…".
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin();
    return {fontMetrics().horizontalAdvance(kWrappedLabelEllipsis) + margins.left() + margins.right() + extra,
            heightOfLines(1) + margins.top() + margins.bottom() + extra};
}
