#pragma once

#include <QColor>
#include <QWidget>

// The busy overlay of a rounded card or chip: a thin ring in the caller's colour with a narrow
// light stripe crossing the face and lighting the border every 2 s. Still ring without motion,
// nothing while inactive. Lies over its parent, fills it and never takes the mouse.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshAnimation();

    Style m_style;
    bool m_active = false;
};
