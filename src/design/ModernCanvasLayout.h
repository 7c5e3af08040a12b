#pragma once

#include "design/KavoTheme.h"
#include "design/MainWindowColumns.h"
#include "design/MainWindowLayoutCallbacks.h"
#include "design/MainWindowLayoutState.h"
#include "design/MotionAnimation.h"
#include "design/ModernPanelChrome.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class InspectorResizeHandle;
class ModernCanvasGlass;
class AppClock;
class QGraphicsOpacityEffect;
class QVariantAnimation;

// The main window in the modern layout: the glass canvas with the mode rail, sidebar, main
// column, inspector, branch tabs, top control row, the peek panel at the trailing edge and the
// consent card floating on it. Owns no data: every frame is computed from the state, the theme
// and the canvas width; the inspector width a drag chooses goes back to the owner.
class ModernCanvasLayout : public QWidget
{
    Q_OBJECT
public:
    // Widths and insets of one evaluation, in points.
    struct Metrics
    {
        qreal g = 0;    // panel inset
        qreal S = 0;    // sidebar width shown (narrowed in a narrow window)
        qreal I = 0;    // inspector width from the state
        qreal W = 0;    // inspector width shown (narrowed in a narrow window)
        qreal Wd = 0;   // inspector width for the docking test
        qreal lead = 0; // leading block
        qreal T = 0;    // docking threshold
        bool wide = false;
        bool docked = false; // the inspector is shown beside the main column
        qreal L = 0; // main column's leading inset
        qreal R = 0; // main column's trailing inset
        qreal M = 0; // main column's greatest width
    };

    enum Layer { Main, ModeRail, Sidebar, BranchTabs, TopControls, HoverStrip, Inspector, Handle, Peek, Consent, LayerCount };

    // Where every layer goes. Opacity 0 means hidden (takes no hits).
    struct Frames
    {
        std::array<QRectF, LayerCount> rect{};
        std::array<qreal, LayerCount> opacity{};
        qreal dim = 0; // the consent dimming over the canvas
    };

    // Sizes the layers keep for themselves (their size hints).
    struct OwnSizes
    {
        QSizeF modeRail;
        QSizeF branchTabs;
        QSizeF topControls;
        QSizeF consent;
        bool operator==(const OwnSizes&) const = default;
    };

    static qreal sidebarWidth(qreal preferredFirstColumnWidth);
    // How narrow the sidebar becomes in a narrow window: never below the first column's minimum
    // less the rail, nor below what its content needs, so a column that needs more room than the
    // narrowest sidebar (the vault navigator) keeps it.
    static qreal narrowestSidebarWidthFor(const MainWindowLayoutState& state);
    // How narrow it becomes where the main column would otherwise get less than its minimum.
    static qreal sidebarFloor(const MainWindowLayoutState& state);
    static qreal inspectorWidth(qreal preferredRightPaneWidth, const std::optional<MainWindowLayoutState::WidthRange>& range);
    // How narrow a shown inspector of `shown` points becomes in a narrow window.
    static qreal narrowestInspectorWidth(qreal shown, const std::optional<MainWindowLayoutState::WidthRange>& range);
    // How narrow it becomes where the main column would otherwise get less than its minimum.
    static qreal inspectorFloor(qreal shown, const MainWindowLayoutState& state);
    // What the main column keeps beside docked side panels.
    static qreal mainColumnNeed(const MainWindowLayoutState& state);
    // The widest a pane floating over the main column (the inspector or the peek) may be for the
    // main column to keep its leading part in view: half of what it needs, or all of it where it
    // is narrower than that.
    static qreal floatingPaneRoom(const Metrics& m, const MainWindowLayoutState& state, qreal canvasWidth);
    static Metrics metrics(const MainWindowLayoutState& state, const KavoTheme& theme, qreal canvasWidth,
        std::optional<qreal> liveInspectorWidth, std::optional<qreal> inspectorDragStartWidth);
    // The narrowest canvas that still holds the rail, the sidebar at its floor and the main column
    // at its minimum; the inspector does not count, so showing it never widens the window.
    static qreal minimumCanvasWidth(const MainWindowLayoutState& state, const KavoTheme& theme);
    // The narrowest canvas on which a shown inspector docks beside the main column; on a
    // narrower one it floats over it.
    static qreal narrowestDockedCanvasWidth(const MainWindowLayoutState& state, const KavoTheme& theme);
    // The width a drag of `d` points (positive to the right) from `start` asks for.
    static qreal draggedInspectorWidth(qreal start, qreal d, qreal canvasWidth, const Metrics& metrics);
    static void computeFrames(const Metrics& m, const MainWindowLayoutState& state, const KavoTheme& theme,
        const QSizeF& canvas, const OwnSizes& own, bool isPeeking, Frames& out);

    enum class AnimationKind { fade, layoutSpring, sidebarSpring };
    // The animation of a kind for the reduce-motion flag and the raw stored motion preference.
    static MotionAnimation animationFor(AnimationKind kind, bool reduceMotion, const QString& rawMotionPreference);

    ModernCanvasLayout(const MainWindowColumns& columns, const MainWindowLayoutState& state,
        const MainWindowLayoutCallbacks& callbacks, QWidget* parent = nullptr);
    ~ModernCanvasLayout() override;

    QSize minimumSizeHint() const override;

    void setState(const MainWindowLayoutState& state);
    void setCallbacks(const MainWindowLayoutCallbacks& callbacks) { m_callbacks = callbacks; }
    void setTheme(const KavoTheme& theme, KavoAppearance appearance);
    void setReduceTransparency(bool reduce);
    // The motion inputs; the layout follows the application's motion context until set here.
    void setMotion(bool reduceMotion, const QString& rawMotionPreference);
    // The clock of the peek's retract delay (tests step it by hand).
    void setClock(AppClock& clock) { m_clock = &clock; }

    const MainWindowLayoutState& state() const { return m_state; }
    const Metrics& currentMetrics() const { return m_metrics; }
    const Frames& currentFrames() const { return m_frames; }
    bool isPeeking() const { return m_isPeeking; }
    std::optional<qreal> liveInspectorWidth() const { return m_liveInspectorWidth; }
    std::optional<qreal> inspectorDragStartWidth() const { return m_inspectorDragStartWidth; }
    bool isAnimating() const;
    // The widget of a layer (its panel where it has one), for tests and accessibility.
    QWidget* layerWidget(Layer layer) const;
    ModernCanvasGlass* canvasGlass() const { return m_glass; }
    InspectorResizeHandle* resizeHandle() const { return m_handle; }

    // The three moments of an inspector drag, as the resize handle reports them.
    void inspectorDragBegan();
    void inspectorDragged(qreal d);
    void inspectorDragEnded();

    // Pointer over the trailing hover strip and the peek panel.
    void pointerEnteredEdge();
    void pointerLeftEdge();
    void pointerEnteredPeekPanel();
    void pointerLeftPeekPanel();
    void resetPeek();

    static constexpr qreal railWidth = 52;
    static constexpr qreal narrowestSidebarWidth = 240;
    // The workspace views' minimum width.
    static constexpr qreal mainColumnMinimumWidth = 320;
    // The sidebar, and the inspector docked beside the main column, are never made narrower than this.
    static constexpr qreal narrowestSidebarFloor = 200;
    static constexpr qreal narrowestInspectorFloor = 200;
    static constexpr qreal topInsetBelowControls = 40;
    static constexpr int retractDelayMs = 180;

protected:
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Panels floating over the main column are drawn opaque: nothing blurs what lies under them.
    void applyPanelTransparency();
    void relayout(std::optional<AnimationKind> animation);
    // The layers' own sizes the frames were last computed from.
    OwnSizes m_laidOutSizes;
    void growConsentFromItsTarget();
    void applyFrames(const Frames& frames);
    void scheduleRetract();
    OwnSizes ownSizes() const;
    MotionAnimation motionFor(AnimationKind kind) const;

    MainWindowColumns m_columns;
    MainWindowLayoutState m_state;
    MainWindowLayoutCallbacks m_callbacks;
    KavoTheme m_theme = KavoTheme::standard();
    KavoAppearance m_appearance = KavoAppearance::Light;
    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
    QString m_rawMotionPreference = QStringLiteral("standard");
    bool m_motionSetByOwner = false;

    bool m_isPeeking = false;
    bool m_pointerAtEdge = false;
    bool m_pointerInPeekPanel = false;
    quint64 m_retractGeneration = 0;
    bool m_retractPending = false;
    std::optional<qreal> m_inspectorDragStartWidth;
    std::optional<qreal> m_liveInspectorWidth;

    Metrics m_metrics;
    Frames m_frames;
    Frames m_animationFrom;
    Frames m_animationTo;
    AppClock* m_clock;

    ModernCanvasGlass* m_glass = nullptr;
    QWidget* m_shadows = nullptr;
    QWidget* m_dim = nullptr;
    std::array<QWidget*, LayerCount> m_layers{};
    std::array<QGraphicsOpacityEffect*, LayerCount> m_effects{};
    InspectorResizeHandle* m_handle = nullptr;
    QVariantAnimation* m_animation = nullptr;
};
