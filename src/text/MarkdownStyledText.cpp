#include "text/MarkdownStyledText.h"

#include "design/KavoFonts.h"

#include <QGuiApplication>

#include <algorithm>
#include <vector>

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
    addRun(start, int(text.size()), format);
}

void MarkdownStyledText::append(QStringView text, const QTextCharFormat& format)
{
    if (text.isEmpty())
        return;
    const int start = length();
    m_text += text;
    addRun(start, int(text.size()), format);
}

void MarkdownStyledText::addRun(int start, int length, const QTextCharFormat& format)
{
    if (!m_runs.empty() && m_runs.back().format == format)
        m_runs.back().length += length;
    else
        m_runs.push_back({start, length, format});
}

void MarkdownStyledText::append(const MarkdownStyledText& other)
{
    const int offset = length();
    m_text += other.m_text;
    m_runs.reserve(m_runs.size() + other.m_runs.size());
    for (const Run& run : other.m_runs)
        addRun(run.start + offset, run.length, run.format);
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
    size_t kept = 0;
    for (size_t i = 1; i < m_runs.size(); ++i) {
        if (m_runs[kept].format == m_runs[i].format)
            m_runs[kept].length += m_runs[i].length;
        else if (++kept != i)
            m_runs[kept] = std::move(m_runs[i]);
    }
    m_runs.resize(kept + 1);
}

namespace MarkdownFonts {

QFont system(qreal points, QFont::Weight weight)
{
    // Each rendering asks for the same few sizes: the last ones made are kept, per thread (QFont
    // is only reentrant), while the application font stays the same.
    struct Made
    {
        qreal points;
        QFont::Weight weight;
        QFont font;
    };
    thread_local QFont applicationFont;
    thread_local std::vector<Made> made;
    const QFont current = QGuiApplication::font();
    if (current != applicationFont) {
        applicationFont = current;
        made.clear();
    }
    for (const Made& entry : made) {
        if (entry.points == points && entry.weight == weight)
            return entry.font;
    }
    QFont font = current;
    font.setPointSizeF(points * kPointSizePerPixel);
    font.setWeight(weight);
    if (made.size() >= 8)
        made.erase(made.begin());
    made.push_back({points, weight, font});
    return font;
}

QFont code(qreal points)
{
    static const QFont monospaced = KavoFonts::monospaced();
    const auto sized = [](qreal size) {
        QFont font = monospaced;
        font.setPointSizeF(size * kPointSizePerPixel);
        font.setWeight(QFont::Normal);
        return font;
    };
    // Every code span asks for the default size: it is made once.
    static const QFont standard = sized(13);
    return points == 13 ? standard : sized(points);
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
