#pragma once

#include "vault/MarkdownFormatCommand.h"
#include "vault/MarkdownRestyler.h"

#include <QFont>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Lays a note out only where it is shown (a long note costs nothing below the screen, and an
// edit lays out its own block again, not the rest), with the reader's extra line spacing and,
// below a block, room its owner reserves (an inline image, say) without touching the text.
class MarkdownEditorDocumentLayout : public QPlainTextDocumentLayout
{
public:
    using Reservation = std::function<qreal(const QTextBlock&)>;

    explicit MarkdownEditorDocumentLayout(QTextDocument* document);

    void setExtraLineSpacing(qreal spacing) { m_extraLineSpacing = spacing; }
    void setReservation(Reservation reservation) { m_reservation = std::move(reservation); }
    // Blocks laid out without the extra spacing (their text gives way to what is drawn there).
    void setTightBlock(std::function<bool(const QTextBlock&)> tight) { m_tight = std::move(tight); }
    // The room reserved below a block's text.
    qreal reservedHeight(const QTextBlock& block) const { return m_reservation ? m_reservation(block) : 0; }

    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // A change inside one block is laid out and repainted as that block alone (Qt's own layout
    // takes the restyler's range, which reaches the next block, for a change of several and
    // repaints the whole view), and everything below it only when its height changed.
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Heights handed out last, by block number: what the view shows, to tell whether an edit
    // moved the blocks below. Dropped whenever blocks come or go.
    static constexpr qsizetype kKeptHeights = 4096;
    mutable QHash<int, qreal> m_shownHeights;
    int m_knownBlockCount = -1;
    qreal m_extraLineSpacing = 0;
    Reservation m_reservation;
    std::function<bool(const QTextBlock&)> m_tight;
};

// The live-styled Markdown editor shared by the vault and the results editors: a plain-text
// editor whose restyler keeps every syntax character, or shows the raw source in source mode.
// It knows nothing of vault notes; callers connect its signals and callbacks.
class MarkdownRichEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    // Find highlights (in text order) and the active match, painted as extra selections.
    using FindHighlights = std::pair<QList<MarkdownTextRange>, std::optional<MarkdownTextRange>>;
    using FindStorageSync = std::function<std::optional<FindHighlights>(const QString& text)>;

    // The blocks of a long note styled before it is first shown (a few screens).
    static constexpr int kEagerStyledBlocks = 160;
    // Blocks above and below the screen that are styled with it, so scrolling finds them ready.
    static constexpr int kStylingMarginBlocks = 60;
    // From this size on a presented text shows its first screens at once while the whole text
    // fills a second document on a worker thread, which then takes their place.
    static constexpr qsizetype kBackgroundFillCharacters = 256 * 1024;

    explicit MarkdownRichEditor(QWidget* parent = nullptr);
    ~MarkdownRichEditor() override;

    // The whole text, also while its document is still being filled.
    QString markdown() const;
    // Presents the text afresh (no markdownEdited, empty undo history).
    void setMarkdown(const QString& text);
    // Waits for a text still being filled in the background and shows it; an edit, a format
    // command or a paste does so first, so nothing is applied to the first screens only.
    void finishPresentation();
    bool isPresentationPending() const { return m_pending.has_value(); }
    // Replaces the text with as small an edit as it takes, keeping the place and the undo
    // history; the change is not reported as an edit.
    void syncMarkdown(const QString& text);

    const MarkdownRestyler::Configuration& configuration() const { return m_restyler->configuration(); }
    void setConfiguration(const MarkdownRestyler::Configuration& configuration);
    MarkdownRestyler* restyler() const { return m_restyler; }

    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable) { setReadOnly(!editable); }
    void setTransparentBackground(bool transparent);

    // Applies a command whose id differs from the last applied one, once, as one undo step; it
    // then selects the result, scrolls to it and takes the focus. Nothing when read-only.
    void applyFormatCommand(const std::optional<MarkdownFormatCommand>& command);

    // Called with the current text on every restyle; a result replaces the configuration's find
    // ranges for that pass.
    void setFindStorageSync(FindStorageSync sync);
    // Selects and shows `range` once per new token; out-of-range values are clamped, a negative
    // location or length ignored.
    void scrollToFindRange(const QUuid& token, const std::optional<MarkdownTextRange>& range);

    // A wikilink click ("kavo-wikilink:" URLs) goes here and nowhere else when set.
    void setWikilinkHandler(std::function<bool(const QUrl&)> handler) { m_wikilinkHandler = std::move(handler); }

    const QList<MarkdownTextRange>& paintedFindRanges() const { return m_paintedFindRanges; }
    const std::optional<MarkdownTextRange>& paintedActiveFindRange() const { return m_paintedActiveFindRange; }
    // The link under a point of the viewport, null when there is none.
    QUrl linkAtViewportPoint(const QPoint& point) const;
    // A block's rectangle in viewport coordinates, its reserved room included.
    QRectF blockRectInViewport(const QTextBlock& block) const;
    // The rect of the block after the one at `above`: a walk down the blocks in view places
    // each under the one before instead of adding up the heights from the first one again.
    QRectF blockRectBelow(const QRectF& above, const QTextBlock& block) const;
    // The first block on screen.
    QTextBlock firstBlockInView() const { return firstVisibleBlock(); }
    MarkdownEditorDocumentLayout* editorLayout() const { return m_layout; }
    // Blocks that give way to what the owner draws under them, except those around the cursor
    // once it has been placed in the text (`span` names the blocks shown as one with a block,
    // such as a table's rows): there the source shows, to be edited.
    using BlockSpan = std::function<std::pair<int, int>(const QTextBlock& block)>;
    void setCollapsedBlocks(MarkdownRestyler::CollapsedBlock collapsed, BlockSpan span);
    // Whether a block lies in the cursor's span, where nothing collapses.
    bool isRevealed(const QTextBlock& block) const;
    // Room below blocks (kept across presented texts); call relayoutReservations after a change.
    void setBlockReservation(MarkdownEditorDocumentLayout::Reservation reservation);
    void relayoutReservations();

signals:
    // Every change the user makes, format commands included, with the whole text.
    void markdownEdited(const QString& text);
    // A click on any other link; the caller decides whether it may open.
    void linkActivated(const QUrl& url);
    void editorFocusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A document being filled on a worker, with the layout and restyler it will be shown with.
    struct PendingPresentation
    {
        QTextDocument* document = nullptr;
        MarkdownEditorDocumentLayout* layout = nullptr;
        MarkdownRestyler* restyler = nullptr;
        QString text;
        // The filled document's text as toPlainText() reads it, read on the worker too.
        std::shared_ptr<QString> plainText;
        QFuture<void> fill;
    };

    QTextDocument* newEditorDocument(MarkdownEditorDocumentLayout** layout);
    void presentInBackground(const QString& text);
    void adoptPendingPresentation();
    void discardPendingPresentation();
    void textDidChange();
    // The document's text as toPlainText() gives it, read once and then kept up to date change
    // by change: a key typed into a long note costs no read of the whole note.
    const QString& plainText() const;
    void followDocument(QTextDocument* document, std::optional<QString> plainText);
    void followContentsChange(int position, int removed, int added);
    void refreshFindPainting(const QString& text);
    void paintVisibleFindRanges();
    void applyTypography();
    QFont typographyFont() const;
    qreal typographyLineSpacing() const;
    void presentText(const QString& text);
    void styleBlocksInView();
    MarkdownRestyler::CollapsedBlock restylerCollapse();
    void revealCursorSpan();
    void placeCaret();

    MarkdownRestyler* m_restyler = nullptr;
    MarkdownEditorDocumentLayout* m_layout = nullptr;
    MarkdownEditorDocumentLayout::Reservation m_reservation;
    MarkdownRestyler::CollapsedBlock m_collapsed;
    BlockSpan m_span;
    std::pair<int, int> m_revealed{-1, -1};
    // Whether the caret was put somewhere since the text was presented; until then no span is
    // revealed.
    bool m_caretPlaced = false;
    FindStorageSync m_findStorageSync;
    std::function<bool(const QUrl&)> m_wikilinkHandler;
    QList<MarkdownTextRange> m_paintedFindRanges;
    std::optional<MarkdownTextRange> m_paintedActiveFindRange;
    std::optional<QUuid> m_lastCommandID;
    std::optional<QUuid> m_lastFindToken;
    std::optional<QPoint> m_pressPoint;
    bool m_presenting = false;
    mutable std::optional<QString> m_plainText; // none: read from the document when next asked
    std::optional<PendingPresentation> m_pending;
    quint64 m_presentGeneration = 0;
};
