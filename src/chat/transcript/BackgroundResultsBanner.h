#pragma once

#include "chat/engine/BackgroundResultsBannerPayload.h"
#include "design/KavoTheme.h"
#include "design/MotionAnimation.h"
#include "design/MotionContext.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;
class QVariantAnimation;

// The floating notice that results were committed in another conversation: an info icon, the
// message (at most three lines), the action button and a dismiss button, on an info-tinted
// rounded card. It has no state or timer of its own: the host sets the payload, places it, shows
// and removes it, and carries out the two presses.
class BackgroundResultsBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowSpacing = 10;
    static constexpr int kInnerHorizontalPadding = 12;
    static constexpr int kInnerVerticalPadding = 9;
    static constexpr int kCornerRadius = 10;
    static constexpr int kOuterHorizontalPadding = 16;
    static constexpr int kTopPaddingBelowErrorBanner = 52;
    static constexpr int kTopPadding = 8;
    static constexpr int kMaximumMessageLines = 3;
    static constexpr double kDisabledActionOpacity = 0.45;

    BackgroundResultsBanner(const BackgroundResultsBannerPayload& payload, bool showsErrorBannerAbove, int tabBarTopInset,
                            std::function<void()> onAction, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~BackgroundResultsBanner() override;

    // A new payload replaces the shown one in place.
    void setPayload(const BackgroundResultsBannerPayload& payload);
    const BackgroundResultsBannerPayload& payload() const { return m_payload; }
    void setShowsErrorBannerAbove(bool shows);
    void setTabBarTopInset(int inset);
    // The theme to draw with; the application's current theme is followed until this is called.
    void setTheme(const KavoTheme& theme);
    const KavoTheme& theme() const { return m_theme; }

    static int outerTopPadding(bool showsErrorBannerAbove, int tabBarTopInset);

    // How the banner enters and leaves: a fade alone when motion is reduced (or the level is
    // calm), else a move in from the top edge while fading.
    struct Transition
    {
        bool movesFromTop = false;
        MotionAnimation animation;
        bool operator==(const Transition&) const = default;
    };
    static Transition transitionFor(const MotionContext& context);

    // Shows the banner with its entering transition.
    void appear(const MotionContext& context);
    // Runs the leaving transition, hides the banner and then calls `done`.
    void disappear(const MotionContext& context, std::function<void()> done = {});
    // 0 hidden above its place and transparent, 1 in place (the transition's progress).
    double transitionProgress() const { return m_progress; }

    QWidget* card() const { return m_card; }
    QLabel* iconLabel() const { return m_icon; }
    QLabel* messageLabel() const { return m_message; }
    QToolButton* actionButton() const { return m_actionButton; }
    QToolButton* dismissButton() const { return m_dismissButton; }
    double actionOpacity() const;
    // What assistive technologies read for the whole banner: "Info: " and the message.
    QString accessibleSummary() const;

private:
    void applyPayload();
    void applyTheme();
    QColor cardFill() const;
    void applyMargins();
    void placeCard();
    void resizeEvent(QResizeEvent* event) override;
    void setTransitionProgress(double progress);
    void runTransition(const MotionContext& context, double to, std::function<void()> done);
    void paintEvent(QPaintEvent* event) override;

    BackgroundResultsBannerPayload m_payload;
    bool m_showsErrorBannerAbove;
    int m_tabBarTopInset;
    std::function<void()> m_onAction;
    std::function<void()> m_onDismiss;
    KavoTheme m_theme;
    bool m_themeSetExplicitly = false;

    QWidget* m_card;
    QLabel* m_icon;
    QLabel* m_message;
    QToolButton* m_actionButton;
    QToolButton* m_dismissButton;
    QGraphicsOpacityEffect* m_bannerOpacity;
    bool m_movesFromTop = false;
    double m_progress = 1.0;
    QPointer<QVariantAnimation> m_animation;
};
