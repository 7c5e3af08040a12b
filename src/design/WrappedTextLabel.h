#pragma once

#include "design/KeptLabelText.h"

#include <QFont>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QString>

class QEvent;
class QResizeEvent;

// A word-wrapped plain-text label that remembers its heights for the last few widths, until its
// text, font or margins change. Layouts ask a wrapped label's height again, at more than one
// width, whenever anything beside it changes (a card's other lines, a scroll area trying its width
// with and without a scroll bar), and QLabel wraps its text anew each time. Its text paints from
// a kept picture as well.
//
// With a line limit it shows at most that many lines of its whole text: text that needs more ends
// its last line with "…", so a cut reads as one, and a word wider than the label breaks where it
// must instead of being clipped. A plain label keeps its whole text as text() and only paints the
// cut, so a new width lays nothing out again; a selectable one holds what it shows as text(), the
// text it selects from. While cut, its whole text is its tooltip (unless it has a tooltip of its
// own), so the rest can always be read.
class WrappedTextLabel : public KeptTextLabel
{
    Q_OBJECT
public:
    explicit WrappedTextLabel(QWidget* parent = nullptr);

    // 0: no limit (the default). Set with the interaction flags, before the text.
    void setLineLimit(int lines);
    int lineLimit() const { return m_lineLimit; }
    // The text to show, cut to the line limit at the label's width (plain setText without a limit).
    void setWholeText(const QString& text);
    QString wholeText() const { return m_lineLimit > 0 ? m_wholeText : text(); }
    // What it shows at its width.
    QString shownText() const;
    // Whether the line limit leaves some of the text out at its width.
    bool isCut() const;
    // `text` wrapped at `width` in `font` into at most `lines` lines joined by line breaks; when
    // text is left out, the last line ends with "…".
    static QString limitedText(const QString& text, const QFont& font, int width, int lines, bool* cut = nullptr);

    int heightForWidth(int width) const override;
    bool event(QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // How many times the text was wrapped to answer a height (tests).
    int measureCount() const { return m_measureCount; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    QString paintedText() const override;

private:
    // What the wrapped height reads besides the width.
    struct Inputs
    {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int lineLimit = 0;
        int interaction = 0;
        bool operator==(const Inputs&) const = default;
    };
    static constexpr qsizetype kRememberedWidths = 6;

    // The height of `lines` lines as this label lays them out, without margins.
    int heightOfLines(int lines) const;
    bool selectable() const;
    int textWidth(int width) const;
    // The whole text cut for `width` (the label's own), remembered for the last width.
    QString limitedFor(int width) const;
    void showLimited();

    int m_lineLimit = 0;
    QString m_wholeText;
    bool m_laidOut = false;
    mutable Inputs m_limitedFor;
    mutable int m_limitedWidth = -1;
    mutable QString m_limited;
    mutable bool m_limitedCut = false;
    mutable Inputs m_measuredFor;
    // (width, height), the latest last.
    mutable QList<QPair<int, int>> m_heights;
    mutable int m_measureCount = 0;
};
