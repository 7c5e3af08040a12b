#pragma once

#include "design/KavoTheme.h"
#include "design/PaperBackground.h"

#include <QWidget>

// The background of the whole modern canvas. Where glass is allowed (transparency not reduced,
// contrast not increased, and an effect drawn behind the window) the canvas layer (paper, or the
// canvas colour) is laid at the appearance's canvas tint over the window glass; otherwise the
// opaque paper background alone.
class ModernCanvasGlass : public QWidget
{
    Q_OBJECT
public:
    explicit ModernCanvasGlass(QWidget* parent = nullptr);

    static bool glassAllowed(bool reduceTransparency, bool increasedContrast, bool drawnBehind);

    void setTheme(const KavoTheme& theme, KavoAppearance appearance);
    void setReduceTransparency(bool reduce);
    void setIncreasedContrast(bool increased);

    bool isGlassAllowed() const;
    // The opacity the canvas layer is drawn at: the tint under glass, 1 otherwise.
    double layerOpacity() const;
    // Whether the canvas layer is the paper texture.
    bool layerIsPaper() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaperBackground::Painter m_paper;
    KavoAppearance m_appearance = KavoAppearance::Light;
    bool m_increasedContrast = false;
};
