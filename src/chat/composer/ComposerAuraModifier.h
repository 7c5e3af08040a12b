#pragma once

#include "chat/composer/ComposerAura.h"
#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// Draws the composer glow behind a target widget: a sibling stacked under it that follows its
// geometry, 60 points wider on each side and tall enough for the ellipse. Decoration only: it
// takes no input. State changes animate; enabling and the accessibility settings apply at once.
class ComposerAuraModifier : public QWidget
{
    Q_OBJECT
public:
    ComposerAuraModifier(QWidget* target, ComposerAura::State state = ComposerAura::State::idle, bool enabled = true);

    ComposerAura::State state() const { return m_state; }
    void setState(ComposerAura::State state);
    bool isGlowEnabled() const { return m_enabled; }
    void setGlowEnabled(bool enabled);
    // The desktop has no reduce-transparency setting of its own; the owner may pass one.
    void setReduceTransparency(bool reduce);
    void setTheme(const KavoTheme& theme);
    // Overrides the motion inputs (tests); otherwise they are read at each change.
    void setMotionInputs(bool reduceMotion, const QString& rawMotionPreference);

    // True when the glow is drawn at all.
    bool drawsGlow() const;
    // The measured area in this widget's coordinates (content width + 120, content height).
    QRectF measuredArea() const;
    QColor currentColor() const;
    double currentOpacity() const;
    double currentHeightFactor() const;
    QVariantAnimation* animation() const { return m_animation; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followTarget();

    QPointer<QWidget> m_target;
    ComposerAura::State m_state;
    ComposerAura::State m_fromState;
    bool m_enabled;
    bool m_reduceTransparency = false;
    KavoTheme m_theme;
    std::optional<std::pair<bool, QString>> m_motionOverride;
    double m_progress = 1;
    QVariantAnimation* m_animation = nullptr;
};
