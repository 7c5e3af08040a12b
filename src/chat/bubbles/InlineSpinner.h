#pragma once

#include <QColor>
#include <QWidget>

// A small indeterminate progress indicator for inline use (a loading picture, a pending
// reply). It turns only while it is shown, on the shared frame clock of the working effects (at
// most 60 redraws a second), with its phase taken from the clock so that spinners turn in step.
class InlineSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit InlineSpinner(QWidget* parent = nullptr);

    // Side of the small control size, in points.
    static constexpr int kSize = 16;

    QSize sizeHint() const override { return QSize(kSize, kSize); }
    QSize minimumSizeHint() const override { return sizeHint(); }

    bool isTurning() const;
    // Angle of the arc's head in degrees at `msecsSinceEpoch`.
    static qreal phaseAt(qint64 msecsSinceEpoch);

    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
};
