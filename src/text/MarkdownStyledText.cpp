#include "text/MarkdownStyledText.h"

#include "design/KavoFonts.h"

#include <QGuiApplication>

#include <algorithm>

namespace {
// Qt resolves point sizes at 96 dots per inch for device-independent pixels.
constexpr qreal kPointSizePerPixel = 72.0 / 96.0;
} // namespace

MarkdownStyledText::MarkdownStyledText(const QString& text, const QTextCharFormat& format)
{
    append(text, format);
}

void MarkdownStyledText::append(const QString& text, const QTextCharFormat& format)
{
    if (text.isEmpty())
        return;
    const int start = length();
    m_text += text;
    if (!m_runs.empty() && m_runs.back().format == format)
        m_runs.back().length += int(text.size());
    else
        m_runs.push_back({start, int(text.size()), format});
}

void MarkdownStyledText::append(const MarkdownStyledText& other)
{
    const int offset = length();
    m_text += other.m_text;
    m_runs.reserve(m_runs.size() + other.m_runs.size());
    for (const Run& run : other.m_runs)
        m_runs.push_back({run.start + offset, run.length, run.format});
}

void MarkdownStyledText::mergeFormat(int start, int length, const QTextCharFormat& format)
{
    changeFormats(start, length, [&format](QTextCharFormat& existing) { existing.merge(format); });
}

void MarkdownStyledText::splitAt(int position)
{
    if (position <= 0 || position >= length())
        return;
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), position,
                               [](int pos, const Run& run) { return pos < run.start; });
    if (it == m_runs.begin())
        return;
    --it;
    if (it->start == position)
        return;
    Run tail{position, it->start + it->length - position, it->format};
    it->length = position - it->start;
    m_runs.insert(it + 1, tail);
}

void MarkdownStyledText::coalesce()
{
    if (m_runs.size() < 2)
        return;
    std::vector<Run> merged;
    merged.reserve(m_runs.size());
    for (Run& run : m_runs) {
        if (!merged.empty() && merged.back().format == run.format)
            merged.back().length += run.length;
        else
            merged.push_back(std::move(run));
    }
    m_runs = std::move(merged);
}

namespace MarkdownFonts {

QFont system(qreal points, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points * kPointSizePerPixel);
    font.setWeight(weight);
    return font;
}

QFont code(qreal points)
{
    static const QFont monospaced = KavoFonts::monospaced();
    QFont font = monospaced;
    font.setPointSizeF(points * kPointSizePerPixel);
    font.setWeight(QFont::Normal);
    return font;
}

void apply(QTextCharFormat& format, const QFont& font)
{
    format.setFontFamilies(font.families());
    format.setFontPointSize(font.pointSizeF());
    format.setFontWeight(font.weight());
    if (font.italic())
        format.setFontItalic(true);
    if (font.fixedPitch())
        format.setFontFixedPitch(true);
    if (font.styleHint() != QFont::AnyStyle)
        format.setFontStyleHint(font.styleHint(), font.styleStrategy());
}

qreal points(const QFont& font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF() / kPointSizePerPixel;
    return font.pixelSize();
}

QFont withPoints(QFont font, qreal points)
{
    font.setPointSizeF(points * kPointSizePerPixel);
    return font;
}

} // namespace MarkdownFonts
