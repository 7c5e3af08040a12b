#pragma once

#include "design/KeptLabelText.h"

#include <QFont>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QString>

// A word-wrapped plain-text label that remembers its heights for the last few widths, until its
// text, font or margins change. Layouts ask a wrapped label's height again, at more than one
// width, whenever anything beside it changes (a card's other lines, a scroll area trying its width
// with and without a scroll bar), and QLabel wraps its text anew each time. Its text paints from
// a kept picture as well.
class WrappedTextLabel : public KeptTextLabel
{
    Q_OBJECT
public:
    explicit WrappedTextLabel(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    // How many times the text was wrapped to answer a height (tests).
    int measureCount() const { return m_measureCount; }

private:
    // What the wrapped height reads besides the width.
    struct Inputs
    {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        bool operator==(const Inputs&) const = default;
    };
    static constexpr qsizetype kRememberedWidths = 6;

    mutable Inputs m_measuredFor;
    // (width, height), the latest last.
    mutable QList<QPair<int, int>> m_heights;
    mutable int m_measureCount = 0;
};
