#pragma once

#include "knowledge/KnowledgeReaderTypography.h"

#include <QColor>
#include <QList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QUrl>

#include <functional>
#include <optional>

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
    // Re-styles the whole document only when the styling changed.
    void setConfiguration(const Configuration& configuration);

    // The link under a position of a block's text ("[label](url)", a bare http(s) address or a
    // wikilink with a URL); null when there is none.
    QUrl linkAt(const QString& blockText, qsizetype position) const;

    // Block states: 1 inside a fenced code block.
    static constexpr int kInsideFence = 1;

protected:
    void highlightBlock(const QString& text) override;

private:
    Configuration m_configuration;
};
