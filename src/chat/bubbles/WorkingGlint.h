#pragma once

#include <QColor>
#include <QMetaObject>
#include <QRect>
#include <QWidget>

class QLinearGradient;
class QPixmap;

// The busy overlay of a rounded card or chip: a thin ring in the caller's colour with a narrow
// light stripe crossing the face and lighting the border every 2 s. Still ring without motion,
// nothing while inactive. Lies over its parent, fills it and never takes the mouse. Each frame
// repaints only the band the stripe crosses, not the whole card under it.
class WorkingGlint : public QWidget
{
    Q_OBJECT
public:
    struct Style
    {
        qreal cornerRadius = 8;
        QColor strokeColor;
        double activeStrokeOpacity = 0.32;
        double calmStrokeOpacity = 0.45;
        qreal strokeWidth = 1;
        qreal calmStrokeWidth = 1.5;
        double facePeakOpacity = 0.34;
        double faceMidOpacity = 0.1;
    };

    enum class Form { Nothing, StillRing, Animated };

    // Covers `parent` and follows its size.
    WorkingGlint(const Style& style, QWidget* parent);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setStyle(const Style& style);
    const Style& style() const { return m_style; }

    bool shouldAnimate() const;
    Form form() const;
    // The stripe's start and end along x, as fractions of the width, at `seconds` since 2001.
    static std::pair<double, double> stripeAt(double seconds);
    // The part of a glint of `size` that the stripe lights at `seconds` (empty while it is off the face).
    static QRect stripeBand(const QSize& size, double seconds);
    // How many stripe pictures all glints painted so far (tests count the work of a frame).
    static int stripePaintCount();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The stripe's band at `seconds`, painted once per moment for glints that look alike.
    QPixmap stripePicture(const QRect& band, double seconds, const QLinearGradient& stripe) const;
    void refreshAnimation();
    void followFrames(bool follow);
    void advanceFrame();

    Style m_style;
    bool m_active = false;
    // Keeps the shared frame clock running for this glint; the clock's own repaint of it is empty,
    // as each frame repaints the stripe's band here.
    QWidget* m_pacer = nullptr;
    QMetaObject::Connection m_frames;
    // The moment of the frame on screen and the band its stripe lit.
    double m_frameSeconds = 0;
    QRect m_paintedBand;
};
