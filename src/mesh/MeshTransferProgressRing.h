#pragma once

#include <QWidget>

class QVariantAnimation;

// A circular progress ring with the percentage inside: a faint track, an accent arc from the top,
// clockwise. Changes animate unless reduce motion is on or the motion level is "calm".
class MeshTransferProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit MeshTransferProgressRing(QWidget* parent = nullptr, qreal lineWidth = 4.0);

    // Clamped to 0…1 when drawn.
    void setProgress(double progress);
    double progress() const { return m_progress; }
    // The fraction drawn right now (mid-animation it trails `progress`).
    double shownProgress() const { return m_shown; }
    // "37%"
    QString percentText() const;

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static double clamped(double value);

    double m_progress = 0.0;
    double m_shown = 0.0;
    qreal m_lineWidth;
    QVariantAnimation* m_animation;
};
