#pragma once

#include <QWidget>

// The logo of the first-run screens on a soft radial glow of the accent colour (no glow while
// transparency is reduced); size × size points, takes no clicks.
class FirstRunMark : public QWidget
{
    Q_OBJECT
public:
    explicit FirstRunMark(int size, QWidget* parent = nullptr);

    void setReduceTransparency(bool reduce);
    bool drawsGlow() const { return !m_reduceTransparency; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    bool m_reduceTransparency = false;
};

// The logo artwork fitted into a square of `side` device-independent pixels.
QPixmap kavoLogoPixmap(int side, qreal devicePixelRatio);
