#pragma once

#include "knowledge/KnowledgeReaderTypography.h"

#include <QColor>
#include <QList>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QUrl>

#include <functional>
#include <limits>
#include <optional>
#include <utility>

class QTextDocument;

// A range of the edited text in UTF-16 units.
struct MarkdownTextRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const MarkdownTextRange&) const = default;
};

// Live Markdown styling of a plain-text document. Every syntax character stays in the text and
// is drawn in the secondary colour; the marked text is styled. Qt re-runs only the blocks that
// changed and those after them whose code-fence state changed. In source mode nothing is styled.
// A long text is styled where it is seen: blocks outside the styling window (the editor keeps it
// on the screens in view) keep their fence state only and are marked unstyled until the editor
// shows them, so opening a fence at the top of a long note costs a fence check per block below.
class MarkdownRestyler : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    struct Configuration
    {
        KnowledgeReaderTypography typography;
        qreal baseDynamicSize = 13;
        QColor textColor;
        QColor secondaryColor;
        QColor linkColor;
        QColor codeBackground;
        bool isSourceMode = false;
        // Painted by the editor as extra selections, never by the restyler.
        QList<MarkdownTextRange> findHighlightRanges;
        std::optional<MarkdownTextRange> activeFindRange;
        // A wikilink's inner text to its URL; a null URL leaves the text unlinked.
        std::function<QUrl(const QString& target)> wikilinkURL;
        bool matchesRenderedReader = false;

        // The body size in points: the base size plus the typography's text scale.
        qreal bodyPointSize() const;
        // Whether two configurations style the text alike (find ranges and callbacks aside).
        bool stylesAlike(const Configuration& other) const;
    };

    explicit MarkdownRestyler(QTextDocument* document);

    const Configuration& configuration() const { return m_configuration; }
    // Re-styles the whole document only when the styling changed. A long text is not restyled
    // here (its editor presents it afresh); the result says whether the styling changed.
    bool setConfiguration(const Configuration& configuration);

    // Whether a document of this many characters is styled lazily.
    static bool stylesLazily(qsizetype characterCount) { return characterCount > kLazyStylingThreshold; }
    // While set, blocks Qt hands in from the `eagerBlocks`-th on keep their fence state only and
    // get no formats until they are shown or edited; a long text is presented under it.
    void setDeferringStyles(bool deferring, int eagerBlocks = 0)
    {
        m_deferringStyles = deferring;
        m_eagerBlocks = eagerBlocks;
    }
    // Blocks [first, last] are styled when Qt hands them in; others only when edited. Without a
    // window (the default, and for short texts) every block is styled.
    void setStylingWindow(std::optional<std::pair<int, int>> window) { m_window = window; }
    // Whether a block still waits for its styling (it was outside the window when last run).
    static bool isUnstyled(const QTextBlock& block);
    // After a text was put into the document with its signals blocked: fence states for every
    // block (unless writeFenceStates already set them), and styles for all of a short text or
    // the first `eagerBlocks` of a long one.
    void documentPresented(int eagerBlocks, bool fenceStatesWritten = false);
    // Fence states of every block of a document that nothing else uses yet (one filled on a
    // worker), so that presenting it needs no pass over the whole text on the GUI thread.
    static void writeFenceStates(QTextDocument* document);
    // Works out the fence states still stale up to block `throughBlock`.
    void refreshFenceStates(int throughBlock);
    // Styles the unstyled blocks among [first, last] now.
    void styleUnstyledBlocks(const QTextBlock& first, const QTextBlock& last);
    // Whether a line opens or closes a code fence: up to three spaces, then ``` or ~~~.
    static bool isFenceLine(const QString& text);

    // Blocks whose text gives way to what the editor's owner draws under them (an image, a
    // table): their characters stay in the text, drawn as a hairline.
    using CollapsedBlock = std::function<bool(const QTextBlock& block)>;
    void setCollapsedBlock(CollapsedBlock collapsed) { m_collapsed = std::move(collapsed); }
    bool isCollapsed(const QTextBlock& block) const;

    // The link under a position of a block's text ("[label](url)", a bare http(s) address or a
    // wikilink with a URL); null when there is none.
    QUrl linkAt(const QString& blockText, qsizetype position) const;

    // Block states: 1 inside a fenced code block.
    static constexpr int kInsideFence = 1;
    static constexpr qsizetype kLazyStylingThreshold = 64 * 1024;

protected:
    void highlightBlock(const QString& text) override;

private:
    bool shouldStyleCurrentBlock() const;

    Configuration m_configuration;
    CollapsedBlock m_collapsed;
    bool m_deferringStyles = false;
    int m_eagerBlocks = 0;
    bool m_forcingStyles = false;
    std::optional<std::pair<int, int>> m_window;
    // Fence states from this block on may be stale (a long text's change stopped at the window).
    int m_staleFrom = std::numeric_limits<int>::max();
    int m_knownBlockCount = 0;
};
