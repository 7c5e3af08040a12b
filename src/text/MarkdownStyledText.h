#pragma once

#include <QFont>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>

#include <vector>

// Text with character formats in runs: the value the inline styler and the table renderer
// build before anything is written into a QTextDocument. Runs are contiguous, in order, and
// together cover the whole text.
class MarkdownStyledText
{
public:
    struct Run
    {
        int start = 0;
        int length = 0;
        QTextCharFormat format;
        bool operator==(const Run&) const = default;
    };

    // Properties of ours on character formats.
    enum Property {
        // Bit set of InlineMark: what the inline parser marked on the run.
        InlineMarks = QTextFormat::UserProperty + 0x4b00,
        // Colour of a strikethrough line (QTextCharFormat has none of its own).
        StrikethroughColor,
        // Set on the block format of a horizontal rule.
        HorizontalRule,
        // Set on the block format of a block whose line goes on in the next block (a long line
        // cut into blocks): copied text joins the two without a line break.
        LineContinues,
        // Set on a zero-width break put into a long run without one, for layout only: copied
        // text leaves it out.
        LayoutBreak,
        // Set on the space drawn on either side of a code block's code: copied text leaves it out,
        // so a copied block is exactly what its fence holds.
        CodePadding,
        // The key of a folded character's rows (see FoldedTableRows).
        FoldedRows,
        // On the format of a table of rendered text (see MarkdownTableFit): each column's share
        // of the width in percent, and whether the table goes on from the one before (a row group).
        TableColumnShares,
        TableGoesOn,
        // On the format of a table wider than its text that slides in place (see
        // MarkdownTableFit): how far it reaches past the text's width, and how far it is slid.
        TableOverflow,
        TableSlide,
    };
    enum InlineMark { Emphasis = 0x1, Strong = 0x2, Strikethrough = 0x4, Code = 0x8 };

    MarkdownStyledText() = default;
    MarkdownStyledText(const QString& text, const QTextCharFormat& format);

    const QString& text() const { return m_text; }
    const std::vector<Run>& runs() const { return m_runs; }
    bool isEmpty() const { return m_text.isEmpty(); }
    int length() const { return int(m_text.size()); }

    // A whole string appended to an empty text is shared, not copied.
    void append(const QString& text, const QTextCharFormat& format);
    void append(QStringView text, const QTextCharFormat& format);
    // Runs that meet with equal formats become one.
    void append(const MarkdownStyledText& other);

    // Calls `change` on the format of every run inside [start, start + length), splitting runs
    // at the range's ends first.
    template<typename Change>
    void changeFormats(int start, int length, Change&& change)
    {
        if (length <= 0)
            return;
        splitAt(start);
        splitAt(start + length);
        for (Run& run : m_runs) {
            if (run.start >= start + length)
                break;
            if (run.start >= start)
                change(run.format);
        }
    }
    void mergeFormat(int start, int length, const QTextCharFormat& format);

    // True when some run overlapping [start, start + length) satisfies `test`.
    template<typename Test>
    bool anyRun(int start, int length, Test&& test) const
    {
        for (const Run& run : m_runs) {
            if (run.start >= start + length)
                break;
            if (run.start + run.length > start && test(run.format))
                return true;
        }
        return false;
    }

    // Joins neighbouring runs with equal formats.
    void coalesce();

    bool operator==(const MarkdownStyledText&) const = default;

private:
    void splitAt(int position);
    void addRun(int start, int length, const QTextCharFormat& format);

    QString m_text;
    std::vector<Run> m_runs;
};

// Fonts of rendered Markdown. A size of n points is n device-independent pixels at the standard
// 96 dpi; a desktop set to a higher font resolution enlarges every size alike.
namespace MarkdownFonts {
QFont system(qreal points, QFont::Weight weight = QFont::Normal);
// The monospaced font at `points`; the family is looked up once per process.
QFont code(qreal points = 13);
qreal points(const QFont& font);
// Puts `font` on a character format as the few properties that make its look: families,
// size and weight, and its slant, fixed pitch and style hint where set. Every further font
// property on a format costs time on each layout of its text.
void apply(QTextCharFormat& format, const QFont& font);
QFont withPoints(QFont font, qreal points);
} // namespace MarkdownFonts
