#pragma once

#include <QFont>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QString>

// A word-wrapped plain-text label that remembers its heights for the last few widths: a card's
// layouts ask them again (at more than one width) whenever any line of the card changes, and
// wrapping the text anew each time made a batch of progress notes lay every touched card's
// title out many times over.
class KanbanWrappedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KanbanWrappedLabel(QWidget* parent = nullptr);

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
