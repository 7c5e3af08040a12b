#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BubbleTextView;
class QTextDocument;
class TextDocumentMirror;

// Holds the selectable text of a message and measures it: the shown document is shared (a
// rendering cache or a streaming renderer may own it); sizes for other widths come from
// private copies kept in step with it, so measuring never disturbs the shown layout and a
// growing reply is measured again only where it grew.
class SelectableTextHost : public QWidget
{
    Q_OBJECT
public:
    explicit SelectableTextHost(QWidget* parent = nullptr);
    ~SelectableTextHost() override;

    BubbleTextView* textView() const { return m_textView; }
    const std::shared_ptr<QTextDocument>& document() const { return m_document; }

    // Shows `document` unless it already shows it (then the selection stays).
    void setDocument(std::shared_ptr<QTextDocument> document);
    void setLinkColor(const QColor& color);
    // The text wraps at this width while the host is narrower (a bubble that hugs the longest
    // line of text wrapped at the width it may take): the view is that wide and the host clips
    // it, so the bubble's edge follows a growing longest line without the whole text being
    // wrapped again at each new width. A text with a table wraps at the host's width, since a
    // table takes the whole width it is given.
    void setWrapWidth(std::optional<int> width);
    // The widest the text is ever given (a bubble's column), the width proposed to it: without a
    // measurement width it prefers the size it takes there (a table takes all of it, running text
    // its longest line wrapped there). Shown that wide and wrapping there, the text answers for
    // its unlimited size with that width and its height there, instead of laying out an
    // unlimited copy: no layout above gives it more.
    void setWidestWidth(std::optional<int> width);
    std::optional<int> widestWidth() const { return m_widestWidth; }

    std::function<void(bool)> onHoverChange;
    std::optional<qreal> measurementWidth;
    // Whether every change of the text, however small, reaches each layout above at once. A view
    // that holds the host without a layout of its own needs it: the usual news stops at that view.
    void setAnnouncesEveryChange(bool announces) { m_announcesEveryChange = announces; }
    // Whether the text is measured on its shown layout alone, however short: sizes at other widths
    // are estimated from it and made exact once it is shown there. For text in a page's column,
    // which is shown at the width it is measured at; a bubble that hugs its text needs copies.
    void setMeasuresOnlyShownLayout(bool only);
    // The width the text is laid out at until a layout gives the host its size: the width it takes
    // in the column it is placed in, when known beforehand. A text measured on its shown layout
    // alone is then laid out once, where it will be shown, instead of first at the text view's
    // default width, measured there, and laid out again at the width it gets.
    void setExpectedWidth(std::optional<int> width);

    // The size the text needs: at `measurementWidth`, else at `proposedWidth`; no width (or
    // an infinite one) means unlimited, a width of 0 or less means 360. Rounded up to whole points.
    QSize sizeThatFits(std::optional<qreal> proposedWidth) const;

    // Whether the text, in a window never shown, waits unlaid out for the window to show (unless
    // it has an expected width). For text in a window built before it shows, such as a transcript
    // open at start: its width there (a widget's default, a hidden layout's guess) is not the one
    // it is shown at, and a long text laid out there would be laid out all over again when the
    // window shows. Off by default: a text measured without being shown needs its layout.
    void setWaitsForShownWindow(bool waits);
    bool waitsForWidth() const;

    // Whether the host is never narrower than its widest word or the narrowest its tables keep
    // their words whole in, up to a long word's width: a layout that squeezes it (a bubble beside
    // the free side of its row) gives way there, so no word of it breaks while there is room.
    void setKeepsWordsWhole(bool keeps);
    // The widest word of the shown text; the blocks before the last are measured once.
    qreal widestWord() const;

    // Private copies kept for measuring at other widths.
    int measuringCopyCount() const { return int(m_mirrors.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void documentChanged();
    // Notes whether the blocks from `position` on (`added` characters) still wrap alike.
    void checkWrapping(int position, int added);
    // Whether a line of the shown text wraps at the width it is shown at; only the blocks
    // changed since the last answer are read.
    bool wrapsAtShownWidth() const;
    // The width the text is laid out and shown at: the host's, or the wrap width beyond it; before
    // the host has a size, the expected width.
    int layoutWidth() const;
    bool hasSize() const { return testAttribute(Qt::WA_Resized); }
    // Keeps the text from being laid out until it gets a width.
    void holdLayout();
    void applyLayoutWidth();
    // The text view at that width and the host's height.
    void placeTextView(int width);
    static void resizeNow(QWidget* widget, QSize before);
    // `layoutWidth` below 0: unlimited.
    QSize measure(qreal layoutWidth) const;
    int measureHeight(qreal layoutWidth) const;
    // With a table wider than `layoutWidth`, the table slides sideways: the text's height holds
    // the bar that slides it.
    QSize measuredSize(QTextDocument& measured, qreal layoutWidth) const;
    // Fits the shown text's tables to `width` and gives the view's table bar their reach past it.
    void fitTables(int width);
    QTextDocument* documentAt(qreal layoutWidth) const;
    // Whether the text is long enough to be measured on its shown layout alone, never on a copy.
    bool measuresOnlyShownLayout() const;
    QSize sizeFromShownLayout(qreal layoutWidth) const;
    void announceToLayoutsAbove();

    BubbleTextView* m_textView;
    std::shared_ptr<QTextDocument> m_document;
    std::optional<int> m_wrapWidth;
    // Whether the text shows the same wrapped at the wrap width and clipped as wrapped at a
    // narrower width: only left-aligned left-to-right blocks outside tables do.
    bool m_wrapsAlike = true;
    std::optional<int> m_widestWidth;
    std::optional<int> m_expectedWidth;
    // What wrapsAtShownWidth() found, at this width: no block before `m_unwrappedBefore` wraps,
    // and the block ending at `m_wrappedBlockEnd` (unless -1) does.
    mutable qreal m_wrapCheckWidth = -1;
    mutable int m_unwrappedBefore = 0;
    mutable int m_wrappedBlockEnd = -1;
    // Declared after the document they copy, so they go first.
    mutable std::vector<std::unique_ptr<TextDocumentMirror>> m_mirrors;
    mutable std::optional<std::pair<qreal, QSize>> m_lastMeasure;
    // A long text's widest width shown at and the width its lines used there.
    mutable std::optional<std::pair<qreal, int>> m_sameLinesSpan;
    // Whether the text holds enough styled runs to count as long; unknown after a change.
    mutable std::optional<bool> m_manyRuns;
    QMetaObject::Connection m_contentsConnection;
    QMetaObject::Connection m_changeConnection;
    qsizetype m_charactersChanged = 0;
    bool m_announcesEveryChange = false;
    bool m_keepsWordsWhole = false;
    // The widest word of the blocks before the one at `m_wordsMeasuredFrom`, and of all of them.
    mutable qreal m_widestWordBefore = 0;
    mutable int m_wordsMeasuredFrom = 0;
    mutable std::optional<qreal> m_widestWord;
    bool m_measuresOnlyShownLayout = false;
    bool m_waitsForShownWindow = false;
};
