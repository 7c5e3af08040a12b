#pragma once

#include <QRect>
#include <QScrollBar>

#include <optional>

// The transcript's vertical scroll bar. A streaming reply grows the range at every flush; in a
// long conversation the handle is at its shortest and stays at the end, so the bar would be
// drawn again unchanged each time. It is drawn again only when what it shows changes.
class TranscriptScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit TranscriptScrollBar(QWidget* parent = nullptr);

    // While one is held, range and value changes only note that the bar may look different; the
    // last release draws it again if it does (a new range and the value kept at its end are one
    // change, not two).
    class RedrawHold
    {
    public:
        explicit RedrawHold(QScrollBar* bar);
        ~RedrawHold();
        RedrawHold(const RedrawHold&) = delete;
        RedrawHold& operator=(const RedrawHold&) = delete;

    private:
        TranscriptScrollBar* m_bar;
    };

    int paintCount() const { return m_paintCount; }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a range, value or step change can alter in the drawing.
    struct Look
    {
        QRect handle;
        bool scrollable = false;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    bool isTransient() const;
    void redrawIfChanged();

    std::optional<Look> m_painted;
    int m_holds = 0;
    bool m_changedWhileHeld = false;
    int m_paintCount = 0;
};
