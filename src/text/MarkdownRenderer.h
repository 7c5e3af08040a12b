#pragma once

#include "text/MarkdownRendering.h"
#include "text/MarkdownTypeScale.h"

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextDocumentFragment>

#include <memory>
#include <optional>
#include <vector>

class QTextDocument;
enum class KavoAppearance;

// The three colours every rendering is drawn with; callers pass their own.
struct MarkdownColors
{
    QColor text;
    QColor link;
    QColor codeBackground;
    bool operator==(const MarkdownColors&) const = default;
};

// Message text as styled blocks: the program's own line-based renderer (fenced code,
// headings, rules, task, bullet and numbered items, quotes, pipe tables, paragraphs), each
// block's text styled inline. A pure function of its arguments; needs no widget.
MarkdownRendering renderMarkdown(const QString& markdown, const MarkdownColors& colors);

// The same rendering as an immutable rich text (empty for empty input).
QTextDocumentFragment renderMarkdownAttributedString(const QString& markdown, const QColor& textColor,
                                                     const QColor& linkColor, const QColor& codeBackgroundColor);

// Links in the user's own messages, whose text is white: a warm amber.
const QColor& userBubbleLinkColor();

// Background of code in message text: the system's quaternary label colour of `appearance`.
QColor quaternaryLabelColor(KavoAppearance appearance);

// Renders one message again and again as its text grows (a streaming reply) into one
// document: scanning resumes at the last block boundary before the first changed character,
// and only blocks that came out different are rewritten. While it renders by budget, the
// finished row groups of a long table are folded (FoldedTableRows): drawn alike, but selected,
// copied and searched whole, until unfoldRows() or an update without a budget puts them back.
class MarkdownRenderer
{
public:
    explicit MarkdownRenderer(const MarkdownColors& colors, const MarkdownTypeScale& scale = {});
    ~MarkdownRenderer();
    MarkdownRenderer(const MarkdownRenderer&) = delete;
    MarkdownRenderer& operator=(const MarkdownRenderer&) = delete;

    // The document now showing `markdown`. The document stays the same object for the
    // renderer's life. With a `budget`, at most that many characters past what is already shown
    // are rendered; pendingLength() says how many wait for later calls.
    QTextDocument* update(const QString& markdown, qsizetype budget = -1);
    qsizetype pendingLength() const { return m_pendingLength; }

    bool hasFoldedRows() const;
    // Puts up to `groups` folded row groups back in place, first to last, in one edit.
    void unfoldRows(int groups);

    QTextDocument* document() const { return m_document.get(); }
    const std::shared_ptr<QTextDocument>& sharedDocument() const { return m_document; }
    const MarkdownTypeScale& scale() const { return m_scale; }
    const MarkdownRendering& rendering() const { return m_rendering; }
    const MarkdownColors& colors() const { return m_colors; }

    // A scan can resume at the start of a line where no paragraph, code fence or table is open,
    // and where a long paragraph, code block or table was cut into blocks.
    struct Checkpoint
    {
        enum class Within { Nothing, ParagraphLine, Code, TableRows };
        qsizetype offset = 0;
        int blankCount = 0;
        size_t blockCount = 0;
        Within within = Within::Nothing;
    };

private:
    bool foldsBlock(size_t index) const;
    bool isFolded(size_t index) const;
    void releaseFold(size_t index);
    void prepareFolds(size_t from);
    void holdBackOpenBlock(qsizetype wholeLength, qsizetype shown);
    // The empty last block the held back block is to be written into, opened and closed.
    void openTail();
    void closeTail();
    // Whether block `from` can be written again where the old one stands, after its line feed.
    bool rewritesInPlace(size_t from, size_t written) const;
    // Writes the blocks from `from` on again, after the document's `written` blocks.
    void rewrite(size_t from, size_t written);

    MarkdownColors m_colors;
    MarkdownTypeScale m_scale;
    QString m_markdown; // the text last given; its last m_pendingLength units are not shown yet
    qsizetype m_pendingLength = 0;
    qsizetype m_scannedLength = 0; // of the text last given, read up to here (a held back block)
    std::optional<MarkdownBlock> m_heldBack; // as last read, by the last update
    bool m_openTail = false; // the document ends in an empty block for the held back one
    MarkdownRendering m_rendering;
    std::vector<Checkpoint> m_checkpoints;
    std::vector<int> m_positions;
    // Per block: the format of the character a folded row group is written as, or none.
    std::vector<QTextCharFormat> m_folds;
    bool m_folding = false;
    size_t m_unfoldedBelow = 0; // blocks before it stay in place
    std::shared_ptr<QTextDocument> m_document;
};
