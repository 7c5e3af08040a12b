#include "text/MarkdownSpokenText.h"

#include "text/MarkdownRenderer.h"
#include "text/MarkdownRendering.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The most of the Markdown rendered to find the opening: a table of thousands of rows is not
// rendered whole for its first row.
constexpr qsizetype kOpeningSourceLength = 2000;

MarkdownRendering spokenRendering(const QString& markdown)
{
    return renderMarkdown(markdown, MarkdownColors{});
}

// The text without the blanks drawn around code to give its shading room: heard, they would
// start a code line with a space that is not in the code.
MarkdownStyledText withoutCodePadding(const MarkdownStyledText& text)
{
    MarkdownStyledText kept;
    for (const MarkdownStyledText::Run& run : text.runs())
        if (!run.format.boolProperty(MarkdownStyledText::CodePadding))
            kept.append(QStringView(text.text()).mid(run.start, run.length), run.format);
    return kept;
}

// The first line of a block that holds text, or of a table its first row that does.
QString firstSpokenLine(const MarkdownBlock& block)
{
    if (block.table) {
        for (const auto& row : block.table->cells) {
            QStringList cells;
            for (const MarkdownStyledText& cell : row)
                if (const QString text = cell.text().simplified(); !text.isEmpty())
                    cells << text;
            if (!cells.isEmpty())
                return cells.join(QStringLiteral(", "));
        }
        return {};
    }
    const QString text = QString(block.text.text()).replace(QChar::LineSeparator, QLatin1Char('\n'));
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (const QString simplified = line.simplified(); !simplified.isEmpty())
            return simplified;
    return {};
}

// The line up to the end of its first sentence, when more follows it.
QString firstSentence(const QString& line)
{
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?…](?=\\s+\\S)|[。！？](?=.)"));
    const QRegularExpressionMatch end = sentenceEnd.match(line);
    return end.hasMatch() ? line.left(end.capturedEnd()) : line;
}

QString heardLength(const QString& sentence)
{
    if (sentence.size() <= MarkdownSpokenText::kLongestOpening)
        return sentence;
    QString cut = sentence.left(MarkdownSpokenText::kLongestOpening - 1);
    if (const qsizetype space = cut.lastIndexOf(QLatin1Char(' ')); space > MarkdownSpokenText::kLongestOpening / 2)
        cut.truncate(space);
    return cut.trimmed() + QStringLiteral("…");
}

} // namespace

namespace MarkdownSpokenText {

QString whole(const QString& markdown)
{
    // Lines keep what they start with (a list's bullet, code's indent), not the blanks that pad their end.
    static const QRegularExpression lineEndPadding(QStringLiteral("[ \\t]+(?=\\n|$)"));
    MarkdownRendering rendering = spokenRendering(markdown);
    for (MarkdownBlock& block : rendering.blocks) {
        block.text = withoutCodePadding(block.text);
        if (block.table)
            for (auto& row : block.table->cells)
                for (MarkdownStyledText& cell : row)
                    cell = withoutCodePadding(cell);
    }
    return rendering.plainText().remove(lineEndPadding).trimmed();
}

QString opening(const QString& markdown)
{
    QString source = markdown;
    if (source.size() > kOpeningSourceLength) {
        source.truncate(kOpeningSourceLength);
        if (const qsizetype lineEnd = source.lastIndexOf(QLatin1Char('\n')); lineEnd > 0)
            source.truncate(lineEnd);
    }
    for (const MarkdownBlock& block : spokenRendering(source).blocks)
        if (const QString line = firstSpokenLine(block); !line.isEmpty())
            return heardLength(firstSentence(line));
    return {};
}

} // namespace MarkdownSpokenText
