#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>

class MarkdownStyledText;
class QTextCursor;
class QTextDocument;

// How text shown as inline Markdown looks.
struct InlineMarkdownDocumentStyle
{
    QFont font;
    QColor text;
    QColor link;
    QColor codeBackground;
    qreal lineSpacing = 0; // points added between lines
};

// A text shown as inline Markdown with its white space kept: emphasis, code spans, links and the
// rest of the inline syntax are styled (as renderInlineMarkdown styles them); line breaks, blank
// lines and leading spaces stay as written, and block syntax (lists, headings, quotes, fences)
// stays plain text. Inline parsing never fails, so there is no fallback to the raw text.
//
// A text that grows at its end is parsed again only from the last settled point: just after
// white space, with no delimiter run, bracket or backtick run before it still waiting for its
// partner (or that partner farther back than kPendingLimit characters, where it stays literal).
// Settled text is written once. A long line is cut into several blocks at places where the
// layout at `wrapWidth` wraps anyway, so an update lays out only a short last block however long
// the line has grown; the cuts do not show at that width, so a view shown at another width says
// so (setWrapWidth).
class InlineMarkdownDocument
{
public:
    // A span may wait this long for its closing delimiter; farther away, its opener stays literal.
    static constexpr qsizetype kPendingLimit = 2048;
    // A block of a long line is cut once it holds this many characters and two more line starts.
    static constexpr int kBlockCutLength = 384;

    InlineMarkdownDocument(InlineMarkdownDocumentStyle style, qreal wrapWidth);
    ~InlineMarkdownDocument();

    // Shows `text`. Its first `stableLength` characters will not change in the next text given
    // (more text may follow them); a text that does not continue the settled part is shown anew.
    void update(const QString& text, qsizetype stableLength);
    void update(const QString& text) { update(text, text.size()); }
    // Long lines are cut where they wrap at this width: shown at another, a cut would end a line
    // early. True when the text holds cuts, which the next update then renders anew.
    bool setWrapWidth(qreal width);
    qreal wrapWidth() const { return m_wrapWidth; }

    const std::shared_ptr<QTextDocument>& document() const { return m_document; }
    // Renderings started from the first character (the first one counts).
    int fullRenderCount() const { return m_fullRenders; }
    // Characters parsed by the last update.
    qsizetype lastParsedLength() const { return m_lastParsed; }

private:
    void restart();
    // Inline Markdown of m_text[from, to).
    MarkdownStyledText render(qsizetype from, qsizetype to) const;
    static void insertStyled(QTextCursor& cursor, const MarkdownStyledText& styled);
    // Cuts the long blocks of the settled text from `from` on where the layout wraps anyway.
    void cutLongBlocks(QTextCursor& cursor, int from);

    InlineMarkdownDocumentStyle m_style;
    qreal m_wrapWidth;
    std::shared_ptr<QTextDocument> m_document;
    QString m_text;              // the text shown; the part before m_settled is written for good
    qsizetype m_settled = 0;
    int m_settledEnd = 0;        // document position where the open rest of the text starts
    int m_nextCutLook = 0;       // no cut is looked for before the settled end reaches this
    int m_cuts = 0;              // blocks cut so far
    int m_fullRenders = 0;
    qsizetype m_lastParsed = 0;
    bool m_started = false;
};
