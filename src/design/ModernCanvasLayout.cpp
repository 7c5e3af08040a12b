#include "design/ModernCanvasLayout.h"

#include "design/CanvasInspectorCover.h"
#include "design/InspectorResizeHandle.h"
#include "design/KavoCanvasGlyphStripOverlapsMainKey.h"
#include "design/ModernCanvasGlass.h"
#include "design/MotionContextProvider.h"
#include "design/ReadingTabOrder.h"
#include "design/RestingOpacityEffect.h"
#include "design/ThemeController.h"
#include "platform/AccessibleCover.h"
#include "platform/AppClock.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QList>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kDimOpacity = 0.22;
constexpr qreal kConsentHiddenScale = 0.96;

QRect pixelRect(const QRectF& r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

QRectF lerp(const QRectF& a, const QRectF& b, qreal t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
        a.height() + (b.height() - a.height()) * t);
}

QRectF scaledAboutCentre(const QRectF& r, qreal scale)
{
    const QPointF c = r.center();
    const QSizeF s = r.size() * scale;
    return QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());
}

} // namespace

// Floating shadows of the visible panels, drawn between the canvas and the panels.
class CanvasPanelShadows : public QWidget
{
public:
    explicit CanvasPanelShadows(ModernCanvasLayout* layout)
        : QWidget(layout)
        , m_layout(layout)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const auto& frames = m_layout->currentFrames();
        const KavoTheme::Elevation::Shadow& shadow = m_theme.elevation.floating;
        const auto rounded = ModernPanelChrome::Shape::rounded(m_theme.radius.lg);
        const auto capsule = ModernPanelChrome::Shape::capsuleShape();
        const struct
        {
            ModernCanvasLayout::Layer layer;
            const ModernPanelChrome::Shape* shape;
        } panels[] = {{ModernCanvasLayout::ModeRail, &capsule}, {ModernCanvasLayout::Sidebar, &rounded},
            {ModernCanvasLayout::BranchTabs, &capsule}, {ModernCanvasLayout::Inspector, &rounded},
            {ModernCanvasLayout::Peek, &rounded}};
        for (const auto& panel : panels) {
            const qreal opacity = frames.opacity[panel.layer];
            if (opacity <= 0 || !m_layout->layerWidget(panel.layer))
                continue;
            painter.setOpacity(opacity);
            ModernPanelChrome::paintShadow(painter, QRectF(pixelRect(frames.rect[panel.layer])), *panel.shape, shadow);
        }
    }

public:
    KavoTheme m_theme = KavoTheme::standard();

private:
    ModernCanvasLayout* m_layout;
};

// The dimming laid over the canvas while a consent is pending; takes no hits.
class CanvasConsentDim : public QWidget
{
public:
    explicit CanvasConsentDim(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    qreal dim = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (dim <= 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(dim * 255))));
    }
};

qreal ModernCanvasLayout::sidebarWidth(qreal preferredFirstColumnWidth)
{
    if (preferredFirstColumnWidth > 0)
        return std::min(std::max(preferredFirstColumnWidth - railWidth, qreal(240)), qreal(360));
    return 260;
}

qreal ModernCanvasLayout::narrowestSidebarWidthFor(const MainWindowLayoutState& state)
{
    return std::max({narrowestSidebarWidth, state.firstColumnMinWidth - railWidth, state.sidebarMinWidth});
}

qreal ModernCanvasLayout::sidebarFloor(const MainWindowLayoutState& state)
{
    return std::min(narrowestSidebarWidthFor(state),
        std::max({narrowestSidebarFloor, state.sidebarMinWidth, state.firstColumnMinWidth - railWidth}));
}

qreal ModernCanvasLayout::inspectorWidth(qreal preferredRightPaneWidth,
    const std::optional<MainWindowLayoutState::WidthRange>& range)
{
    if (!(preferredRightPaneWidth > 0))
        return range ? 560 : 380;
    const qreal lower = range ? range->first : 320;
    const qreal upper = range ? range->second : 520;
    if (lower > upper)
        return upper;
    return std::min(std::max(preferredRightPaneWidth, lower), upper);
}

qreal ModernCanvasLayout::narrowestInspectorWidth(qreal shown, const std::optional<MainWindowLayoutState::WidthRange>& range)
{
    return std::min(shown, range ? range->first : qreal(320));
}

qreal ModernCanvasLayout::inspectorFloor(qreal shown, const MainWindowLayoutState& state)
{
    // A workspace inspector holds a chat whose replies keep a wide margin free: narrower than its
    // range it would show them a few letters wide, so it floats instead.
    if (state.inspectorWidthRange)
        return narrowestInspectorWidth(shown, state.inspectorWidthRange);
    return std::min(narrowestInspectorWidth(shown, state.inspectorWidthRange), std::max(narrowestInspectorFloor, state.auxiliaryMinWidth));
}

qreal ModernCanvasLayout::mainColumnNeed(const MainWindowLayoutState& state)
{
    return std::max(mainColumnMinimumWidth, state.mainColumnMinWidth);
}

ModernCanvasLayout::Metrics ModernCanvasLayout::metrics(const MainWindowLayoutState& state, const KavoTheme& theme,
    qreal canvasWidth, std::optional<qreal> liveInspectorWidth, std::optional<qreal> inspectorDragStartWidth)
{
    Metrics m;
    m.g = theme.spacing.panelInset;
    const qreal narrowestSidebar = narrowestSidebarWidthFor(state);
    m.S = std::max(sidebarWidth(state.preferredFirstColumnWidth), narrowestSidebar);
    m.I = inspectorWidth(state.preferredRightPaneWidth, state.inspectorWidthRange);
    m.W = liveInspectorWidth.value_or(m.I);
    m.Wd = liveInspectorWidth ? inspectorDragStartWidth.value_or(m.I) : m.I;
    auto leadFor = [&m, &state](qreal sidebar) { return railWidth + m.g + (state.sidebarCollapsed ? 0 : 2 * m.g + sidebar); };
    m.lead = leadFor(m.S);
    m.T = 2 * m.g + m.Wd + m.lead + 520;
    m.wide = canvasWidth >= m.T; // false for a width that is not a number
    // The main column lies between the side panels, so the inspector does not cover it, as long
    // as the window holds the side panels at their narrowest beside it.
    m.docked = state.rightPaneVisible;
    if (!m.wide && std::isfinite(canvasWidth)) {
        const qreal mainNeed = mainColumnNeed(state);
        const qreal floorS = sidebarFloor(state);
        const qreal floorW = inspectorFloor(m.W, state); // as the docking test takes it
        const qreal shownW = m.W;
        // Docked only where the narrowest side panels leave the main column what it needs;
        // otherwise the inspector floats over the main column, inside the window.
        m.docked = state.rightPaneVisible && narrowestDockedCanvasWidth(state, theme) <= canvasWidth;
        auto mainRoom = [&] { return canvasWidth - (m.lead + 14) - (m.docked ? 2 * m.g + m.W : 2 * m.g); };
        // Below the threshold the side panels give way, down to their narrowest, before the main
        // column gets less than it has at the threshold...
        qreal excess = (520 - 14) - mainRoom();
        if (m.docked && excess > 0) {
            const qreal give = std::min(excess, m.W - narrowestInspectorWidth(m.W, state.inspectorWidthRange));
            m.W -= give;
            excess -= give;
        }
        if (!state.sidebarCollapsed && excess > 0) {
            m.S -= std::min(excess, m.S - std::min(m.S, narrowestSidebar));
            m.lead = leadFor(m.S);
        }
        // ...and further, down to what their contents need, before it gets less than its minimum.
        excess = mainNeed - mainRoom();
        if (m.docked && excess > 0) {
            const qreal give = std::min(excess, std::max(qreal(0), m.W - floorW));
            m.W -= give;
            excess -= give;
        }
        if (!state.sidebarCollapsed && excess > 0) {
            m.S -= std::min(excess, std::max(qreal(0), m.S - floorS));
            m.lead = leadFor(m.S);
        }
        // A floating inspector keeps its narrowest width, or the width its pane's content needs
        // where that is more (its controls would be cut off at the panel's edge), within the room
        // the main column leaves it (below).
        if (state.rightPaneVisible && !m.docked) {
            const qreal floating = std::max(narrowestInspectorWidth(shownW, state.inspectorWidthRange), state.auxiliaryMinWidth);
            m.W = std::max(qreal(0), std::min(floating, canvasWidth - 3 * m.g));
        }
    }
    m.L = m.lead + 14;
    m.R = m.docked ? 2 * m.g + m.W : 2 * m.g;
    const qreal measure = theme.spacing.readingMeasure;
    if (m.wide)
        m.M = m.docked ? std::min(measure + 320 + 56, canvasWidth - m.L - m.R) : canvasWidth - m.L - m.R;
    else
        m.M = measure + 56; // centred between the side panels, narrowed to the space there
    // A floating pane never covers the whole main column: its leading part stays in sight and in
    // reach of the keys and a screen reader, whatever the pane's content would like.
    if (!m.docked && std::isfinite(canvasWidth))
        m.W = std::min(m.W, floatingPaneRoom(m, state, canvasWidth));
    return m;
}

qreal ModernCanvasLayout::floatingPaneRoom(const Metrics& m, const MainWindowLayoutState& state, qreal canvasWidth)
{
    // The main column as computeFrames places it beside a floating pane.
    const qreal available = std::max(qreal(0), canvasWidth - m.L - 2 * m.g);
    const qreal mainWidth = std::min(m.M, available);
    const qreal mainLeft = m.wide ? m.L : m.L + (available - mainWidth) / 2;
    const qreal keptInView = std::min(mainWidth, mainColumnNeed(state) / 2);
    // The pane lies inset g from the trailing edge, and its cover reaches g before it.
    return std::max(qreal(0), canvasWidth - 2 * m.g - mainLeft - keptInView);
}

qreal ModernCanvasLayout::minimumCanvasWidth(const MainWindowLayoutState& state, const KavoTheme& theme)
{
    // The inspector floats where the window is too narrow for it, so it never widens the window.
    const qreal g = theme.spacing.panelInset;
    const qreal lead = railWidth + g + (state.sidebarCollapsed ? 0 : 2 * g + sidebarFloor(state));
    return lead + 14 + mainColumnMinimumWidth + 2 * g;
}

qreal ModernCanvasLayout::narrowestDockedCanvasWidth(const MainWindowLayoutState& state, const KavoTheme& theme)
{
    const qreal g = theme.spacing.panelInset;
    const qreal lead = railWidth + g + (state.sidebarCollapsed ? 0 : 2 * g + sidebarFloor(state));
    const qreal inspector = inspectorFloor(inspectorWidth(state.preferredRightPaneWidth, state.inspectorWidthRange), state);
    return lead + 14 + mainColumnNeed(state) + 2 * g + inspector;
}

QSize ModernCanvasLayout::minimumSizeHint() const
{
    return QSize(int(std::ceil(minimumCanvasWidth(m_state, m_theme))), 0);
}

qreal ModernCanvasLayout::draggedInspectorWidth(qreal start, qreal d, qreal canvasWidth, const Metrics& m)
{
    const qreal upper = std::min(std::max(qreal(400), canvasWidth - (m.lead + 14) - 2 * m.g - 576), qreal(760));
    return std::min(std::max(qreal(400), start - d), upper);
}

void ModernCanvasLayout::computeFrames(const Metrics& m, const MainWindowLayoutState& state, const KavoTheme& theme,
    const QSizeF& canvas, const OwnSizes& own, bool isPeeking, Frames& out)
{
    Q_UNUSED(theme);
    const qreal cw = canvas.width();
    const qreal ch = canvas.height();
    const qreal g = m.g;
    const qreal fullHeight = std::max(qreal(0), ch - 2 * g);

    const qreal available = std::max(qreal(0), cw - m.L - m.R);
    const qreal mainWidth = std::max(qreal(0), std::min(m.M, available));
    const qreal mainX = m.wide ? m.L : m.L + (available - mainWidth) / 2;
    out.rect[Main] = QRectF(mainX, 0, mainWidth, ch);
    out.opacity[Main] = 1;

    const qreal railHeight = own.modeRail.height() > 0 ? std::min(own.modeRail.height(), fullHeight) : fullHeight;
    out.rect[ModeRail] = QRectF(g, g, railWidth, railHeight);
    out.opacity[ModeRail] = 1;

    const qreal sidebarShift = state.sidebarCollapsed ? -(3 * g + m.S) : 0;
    out.rect[Sidebar] = QRectF(railWidth + 2 * g + sidebarShift, g, m.S, fullHeight);
    out.opacity[Sidebar] = state.sidebarCollapsed ? 0 : 1;

    const QSizeF tabs = own.branchTabs;
    out.rect[BranchTabs] = QRectF((cw - tabs.width()) / 2, g - (state.showsBranchTabs ? 0 : 64 + g), tabs.width(), tabs.height());
    out.opacity[BranchTabs] = state.showsBranchTabs ? 1 : 0;

    const QSizeF top = own.topControls;
    out.rect[TopControls] = QRectF(cw - g - top.width(), 2 + g, top.width(), top.height());
    out.opacity[TopControls] = 1;

    out.rect[HoverStrip] = QRectF(cw - g, 0, g, ch);
    out.opacity[HoverStrip] = state.peekAvailable ? 1 : 0;

    // Inspector and peek: inset g, then 40 more at the top to clear the top controls.
    const qreal paneTop = g + topInsetBelowControls;
    const qreal paneHeight = std::max(qreal(0), ch - 2 * g - topInsetBelowControls);
    const qreal paneX = cw - g - m.W;
    const qreal hiddenShift = 3 * g + m.W;
    out.rect[Inspector] = QRectF(paneX + (state.rightPaneVisible ? 0 : hiddenShift), paneTop, m.W, paneHeight);
    out.opacity[Inspector] = state.rightPaneVisible ? 1 : 0;

    out.rect[Handle] = QRectF(out.rect[Inspector].x(), paneTop, InspectorResizeHandle::handleWidth, paneHeight);
    out.opacity[Handle] = state.inspectorResizable && state.rightPaneVisible ? 1 : 0;

    const bool peekShown = state.peekAvailable && isPeeking;
    out.rect[Peek] = QRectF(paneX + (peekShown ? 0 : hiddenShift), paneTop, m.W, paneHeight);
    out.opacity[Peek] = peekShown ? 1 : 0;

    const QSizeF card = own.consent.boundedTo(QSizeF(std::max(qreal(0), cw - 2 * g), std::max(qreal(0), ch - 2 * g)));
    const QRectF cardRect((cw - card.width()) / 2, (ch - card.height()) / 2, card.width(), card.height());
    out.rect[Consent] = state.consentPending ? cardRect : scaledAboutCentre(cardRect, kConsentHiddenScale);
    out.opacity[Consent] = state.consentPending ? 1 : 0;
    out.dim = state.consentPending ? kDimOpacity : 0;
}

MotionAnimation ModernCanvasLayout::animationFor(AnimationKind kind, bool reduceMotion, const QString& rawMotionPreference)
{
    using Kind = MotionAnimation::Kind;
    if (reduceMotion || rawMotionPreference == QLatin1String("calm"))
        return reducedMotionFallbackAnimation();
    const bool vivid = rawMotionPreference == QLatin1String("vivid");
    switch (kind) {
    case AnimationKind::fade:
        return MotionAnimation{Kind::EaseOut, 0.12, 1.0, 0.0};
    case AnimationKind::layoutSpring:
        return vivid ? MotionAnimation{Kind::Spring, 0.425, 0.95, 0.0} : MotionAnimation{Kind::Spring, 0.34, 1.0, 0.0};
    case AnimationKind::sidebarSpring:
        return vivid ? MotionAnimation{Kind::Spring, 0.275, 0.75, 0.0} : MotionAnimation{Kind::Spring, 0.22, 0.8, 0.0};
    }
    return reducedMotionFallbackAnimation();
}

ModernCanvasLayout::ModernCanvasLayout(const MainWindowColumns& columns, const MainWindowLayoutState& state,
    const MainWindowLayoutCallbacks& callbacks, QWidget* parent)
    : QWidget(parent)
    , m_columns(columns)
    , m_state(state)
    , m_callbacks(callbacks)
    , m_clock(&AppClock::system())
{
    setObjectName(QStringLiteral("ModernCanvasLayout"));
    m_glass = new ModernCanvasGlass(this);
    auto* shadows = new CanvasPanelShadows(this);
    shadows->setObjectName(QStringLiteral("canvasPanelShadows"));
    m_shadows = shadows;

    const auto rounded = ModernPanelChrome::Shape::rounded(m_theme.radius.lg);
    const auto capsule = ModernPanelChrome::Shape::capsuleShape();
    auto panel = [this](QWidget* content, ModernPanelChrome::Shape shape, const char* name) -> QWidget* {
        if (!content)
            return nullptr;
        auto* chrome = new ModernPanelChrome(content, shape, this);
        chrome->setObjectName(QLatin1String(name));
        return chrome;
    };
    m_layers[Main] = columns.main;
    if (columns.main)
        columns.main->setParent(this);
    m_layers[ModeRail] = panel(columns.modeRail, capsule, "modeRailPanel");
    m_layers[Sidebar] = panel(columns.sidebar, rounded, "sidebarPanel");
    m_layers[BranchTabs] = panel(columns.branchTabs, capsule, "branchTabsPanel");
    m_layers[TopControls] = columns.topControls;
    if (columns.topControls)
        columns.topControls->setParent(this);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("peekHoverStrip"));
    strip->setAttribute(Qt::WA_NoSystemBackground);
    strip->setAttribute(Qt::WA_Hover);
    strip->installEventFilter(this);
    m_layers[HoverStrip] = strip;

    m_layers[Inspector] = panel(columns.auxiliary, rounded, "inspectorPanel");
    m_handle = new InspectorResizeHandle([this] { inspectorDragBegan(); }, [this](qreal d) { inspectorDragged(d); },
        [this] { inspectorDragEnded(); }, this);
    m_handle->setObjectName(QStringLiteral("inspectorResizeHandle"));
    m_handle->setToolTip(tr("Drag to make this pane wider or narrower"));
    m_handle->setAccessibleName(tr("Resize pane"));
    m_layers[Handle] = m_handle;
    m_layers[Peek] = panel(columns.auxiliaryPeek, rounded, "peekPanel");
    if (m_layers[Peek])
        m_layers[Peek]->installEventFilter(this);
    // Floating over the main column, the inspector and the peek hide what lies wholly under them
    // from Tab and from a screen reader; docked beside it, they hide nothing.
    AccessibleCover::setCovering(m_layers[Inspector], true, AccessibleCover::Extent::part);
    AccessibleCover::setCovering(m_layers[Peek], true, AccessibleCover::Extent::part);

    auto* dim = new CanvasConsentDim(this);
    dim->setObjectName(QStringLiteral("consentDim"));
    m_dim = dim;
    if (columns.consent) {
        auto* inner = new QWidget;
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(20, 20, 20, 20);
        innerLayout->addWidget(columns.consent);
        m_layers[Consent] = panel(inner, rounded, "consentCard");
    }

    for (Layer layer : {Sidebar, BranchTabs, Inspector, Peek, Consent}) {
        if (QWidget* widget = m_layers[layer]) {
            m_effects[layer] = new RestingOpacityEffect(widget);
            widget->setGraphicsEffect(m_effects[layer]);
        }
    }

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_animation->state() != QAbstractAnimation::Running)
            return;
        const qreal t = value.toReal();
        for (int i = 0; i < LayerCount; ++i) {
            m_frames.rect[size_t(i)] = lerp(m_animationFrom.rect[size_t(i)], m_animationTo.rect[size_t(i)], t);
            m_frames.opacity[size_t(i)] = m_animationFrom.opacity[size_t(i)]
                + (m_animationTo.opacity[size_t(i)] - m_animationFrom.opacity[size_t(i)]) * t;
        }
        m_frames.dim = m_animationFrom.dim + (m_animationTo.dim - m_animationFrom.dim) * t;
        applyFrames(m_frames);
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_frames = m_animationTo;
        applyFrames(m_frames);
    });

    MotionContextProvider& motion = MotionContextProvider::shared();
    m_reduceMotion = motion.reduceMotion();
    m_rawMotionPreference = motion.rawPreference();
    connect(&motion, &MotionContextProvider::contextChanged, this, [this, &motion] {
        if (m_motionSetByOwner)
            return;
        m_reduceMotion = motion.reduceMotion();
        m_rawMotionPreference = motion.rawPreference();
    });

    // Follows the application's theme like every view; an owner may still set one itself.
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        ThemeController* controller = ThemeController::current();
        setTheme(theme, controller ? controller->appearance() : KavoAppearance::Light);
    });
    relayout(std::nullopt);
}

ModernCanvasLayout::~ModernCanvasLayout()
{
    m_animation->stop();
}

QWidget* ModernCanvasLayout::layerWidget(Layer layer) const
{
    return layer < LayerCount ? m_layers[layer] : nullptr;
}

bool ModernCanvasLayout::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ModernCanvasLayout::setTheme(const KavoTheme& theme, KavoAppearance appearance)
{
    m_theme = theme;
    m_appearance = appearance;
    m_glass->setTheme(theme, appearance);
    static_cast<CanvasPanelShadows*>(m_shadows)->m_theme = theme;
    for (QWidget* widget : m_layers) {
        if (auto* chrome = qobject_cast<ModernPanelChrome*>(widget))
            chrome->setTheme(theme, appearance);
    }
    // Panel outlines follow the large radius.
    for (Layer layer : {Sidebar, Inspector, Peek, Consent}) {
        if (auto* chrome = qobject_cast<ModernPanelChrome*>(m_layers[layer]))
            chrome->setShape(ModernPanelChrome::Shape::rounded(theme.radius.lg));
    }
    updateGeometry(); // the panel inset is part of the minimum width
    relayout(std::nullopt);
    update();
}

void ModernCanvasLayout::setReduceTransparency(bool reduce)
{
    m_reduceTransparency = reduce;
    m_glass->setReduceTransparency(reduce);
    applyPanelTransparency();
}

void ModernCanvasLayout::applyPanelTransparency()
{
    for (int layer = 0; layer < LayerCount; ++layer) {
        auto* chrome = qobject_cast<ModernPanelChrome*>(m_layers[layer]);
        if (!chrome)
            continue;
        // The tab row always lies over the main column's top.
        const bool floatsOverMain = layer == Peek || layer == BranchTabs || (layer == Inspector && !m_metrics.docked);
        chrome->setReduceTransparency(m_reduceTransparency || floatsOverMain);
    }
}

void ModernCanvasLayout::setMotion(bool reduceMotion, const QString& rawMotionPreference)
{
    m_motionSetByOwner = true;
    m_reduceMotion = reduceMotion;
    m_rawMotionPreference = rawMotionPreference;
}

MotionAnimation ModernCanvasLayout::motionFor(AnimationKind kind) const
{
    return animationFor(kind, m_reduceMotion, m_rawMotionPreference);
}

void ModernCanvasLayout::setState(const MainWindowLayoutState& state)
{
    const MainWindowLayoutState old = m_state;
    m_state = state;
    if (state.preferredRightPaneWidth != old.preferredRightPaneWidth) {
        // Commit check: the owner's width arrived, follow the owner again.
        if (!m_inspectorDragStartWidth && m_liveInspectorWidth
            && std::abs(*m_liveInspectorWidth - state.preferredRightPaneWidth) < 1)
            m_liveInspectorWidth.reset();
    }
    if (state.rightPaneVisible && !old.rightPaneVisible) {
        ++m_retractGeneration;
        m_retractPending = false;
        m_pointerAtEdge = m_pointerInPeekPanel = m_isPeeking = false;
    }
    if (!state.peekAvailable && old.peekAvailable) {
        ++m_retractGeneration;
        m_retractPending = false;
        m_pointerAtEdge = m_pointerInPeekPanel = m_isPeeking = false;
    }
    if (minimumCanvasWidth(state, m_theme) != minimumCanvasWidth(old, m_theme))
        updateGeometry();
    const bool wasWide = m_metrics.wide;
    const Metrics next = metrics(m_state, m_theme, width(), m_liveInspectorWidth, m_inspectorDragStartWidth);
    std::optional<AnimationKind> kind;
    if (state.sidebarCollapsed != old.sidebarCollapsed)
        kind = AnimationKind::sidebarSpring;
    else if (state.rightPaneVisible != old.rightPaneVisible || state.showsBranchTabs != old.showsBranchTabs
        || state.consentPending != old.consentPending || state.peekAvailable != old.peekAvailable
        || next.wide != wasWide)
        kind = AnimationKind::layoutSpring;
    relayout(kind);
}

ModernCanvasLayout::OwnSizes ModernCanvasLayout::ownSizes() const
{
    OwnSizes own;
    if (m_layers[ModeRail])
        own.modeRail = m_layers[ModeRail]->sizeHint();
    if (m_layers[BranchTabs])
        own.branchTabs = m_layers[BranchTabs]->sizeHint().expandedTo(QSize(0, 0));
    if (m_layers[TopControls])
        own.topControls = m_layers[TopControls]->sizeHint().expandedTo(QSize(0, 0));
    if (m_layers[Consent])
        own.consent = m_layers[Consent]->sizeHint().expandedTo(QSize(0, 0));
    return own;
}

bool ModernCanvasLayout::focusNextPrevChild(bool next)
{
    // Tab goes through the panels as they are read, not in the order their controls were made.
    const QList<QWidget*> readingOrder{m_layers[ModeRail], m_layers[Sidebar], m_layers[BranchTabs], m_layers[TopControls],
                                       m_layers[Main],     m_layers[Peek],    m_layers[Inspector],  m_layers[Handle],
                                       m_layers[Consent]};
    if (ReadingTabOrder::moveFocus(window(), readingOrder, next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void ModernCanvasLayout::relayout(std::optional<AnimationKind> animation)
{
    m_metrics = metrics(m_state, m_theme, width(), m_liveInspectorWidth, m_inspectorDragStartWidth);
    KavoCanvasGlyphStripOverlapsMainKey::set(m_layers[Main], !m_metrics.docked);
    applyPanelTransparency();
    m_laidOutSizes = ownSizes();
    computeFrames(m_metrics, m_state, m_theme, size(), m_laidOutSizes, m_isPeeking, m_animationTo);
    // A floating inspector covers the main column's right part, and a gap before it.
    qreal cover = 0;
    if (m_state.rightPaneVisible && !m_metrics.docked)
        cover = m_animationTo.rect[Main].right() - (m_animationTo.rect[Inspector].left() - m_metrics.g);
    CanvasInspectorCover::set(m_layers[Main], int(std::ceil(std::max(qreal(0), cover))));
    // The conversation tab row floats over the main column's top, and a gap below it.
    qreal topCover = 0;
    const QRectF& tabs = m_animationTo.rect[BranchTabs];
    const QRectF& main = m_animationTo.rect[Main];
    if (m_state.showsBranchTabs && !tabs.isEmpty() && tabs.left() < main.right() && tabs.right() > main.left())
        topCover = tabs.bottom() + m_metrics.g - main.top();
    CanvasInspectorCover::setTop(m_layers[Main], int(std::ceil(std::max(qreal(0), topCover))));

    // While a drag shows a live width, every change applies at once.
    const bool animate = animation && !m_liveInspectorWidth && isVisible();
    if (!animate) {
        if (isAnimating()) {
            growConsentFromItsTarget(); // the card may have been filled since the animation began
            return; // the running animation lands on the new target
        }
        m_frames = m_animationTo;
        applyFrames(m_frames);
        return;
    }
    MotionAnimation motion = motionFor(*animation);
    const bool reduced = m_reduceMotion || m_rawMotionPreference == QLatin1String("calm");
    m_animation->stop();
    m_animationFrom = m_frames;
    growConsentFromItsTarget();
    if (reduced) // the consent card only fades under reduced motion
        m_animationFrom.rect[Consent] = m_animationTo.rect[Consent];
    m_animation->setDuration(std::max(1, motion.durationMs()));
    m_animation->setEasingCurve(motion.easingCurve());
    m_animation->start();
}

void ModernCanvasLayout::growConsentFromItsTarget()
{
    // A card that was not showing grows in from just under its target: the size it had before
    // was that of the empty card, filled only once its request arrived.
    if (m_animationFrom.opacity[Consent] == 0)
        m_animationFrom.rect[Consent] = scaledAboutCentre(m_animationTo.rect[Consent], kConsentHiddenScale);
}

void ModernCanvasLayout::applyFrames(const Frames& frames)
{
    m_glass->setGeometry(rect());
    m_shadows->setGeometry(rect());
    m_shadows->update();
    for (int i = 0; i < LayerCount; ++i) {
        QWidget* widget = m_layers[size_t(i)];
        if (!widget)
            continue;
        const qreal opacity = frames.opacity[size_t(i)];
        widget->setGeometry(pixelRect(frames.rect[size_t(i)]));
        if (QGraphicsOpacityEffect* effect = m_effects[size_t(i)])
            effect->setOpacity(opacity);
        // Hidden layers take no hits and leave the accessibility tree.
        const bool shown = opacity > 0;
        if (widget->isVisibleTo(this) != shown)
            widget->setVisible(shown);
    }
    auto* dim = static_cast<CanvasConsentDim*>(m_dim);
    dim->setGeometry(rect());
    if (dim->dim != frames.dim) {
        dim->dim = frames.dim;
        dim->setVisible(frames.dim > 0);
        dim->update();
    }
    // Back to front, as the layers are listed.
    m_glass->lower();
    if (m_layers[Consent]) {
        m_dim->raise();
        m_layers[Consent]->raise();
    } else {
        m_dim->raise();
    }
}

bool ModernCanvasLayout::event(QEvent* event)
{
    // A layer that measures itself again (the consent card as its command is laid out) is placed
    // again at its new size; a request that changes no layer's own size (text streaming into the
    // main column) places nothing.
    if (event->type() == QEvent::LayoutRequest && ownSizes() != m_laidOutSizes)
        relayout(std::nullopt);
    return QWidget::event(event);
}

void ModernCanvasLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout(std::nullopt);
}

void ModernCanvasLayout::paintEvent(QPaintEvent*)
{
    // The canvas glass child paints everything behind the panels.
}

bool ModernCanvasLayout::eventFilter(QObject* watched, QEvent* event)
{
    const bool enter = event->type() == QEvent::Enter;
    const bool leave = event->type() == QEvent::Leave;
    if (enter || leave) {
        if (watched == m_layers[HoverStrip])
            enter ? pointerEnteredEdge() : pointerLeftEdge();
        else if (watched == m_layers[Peek])
            enter ? pointerEnteredPeekPanel() : pointerLeftPeekPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void ModernCanvasLayout::inspectorDragBegan()
{
    m_inspectorDragStartWidth = m_metrics.W;
    m_liveInspectorWidth = m_metrics.W;
    m_animation->stop();
    relayout(std::nullopt);
}

void ModernCanvasLayout::inspectorDragged(qreal d)
{
    const qreal start = m_inspectorDragStartWidth.value_or(m_metrics.W);
    m_liveInspectorWidth = draggedInspectorWidth(start, d, width(), m_metrics);
    relayout(std::nullopt);
}

void ModernCanvasLayout::inspectorDragEnded()
{
    m_inspectorDragStartWidth.reset();
    if (m_liveInspectorWidth) {
        const qreal live = *m_liveInspectorWidth;
        if (m_callbacks.onRightPaneWidthChanged)
            m_callbacks.onRightPaneWidthChanged(live);
        if (m_liveInspectorWidth && std::abs(m_state.preferredRightPaneWidth - *m_liveInspectorWidth) < 1)
            m_liveInspectorWidth.reset();
    }
    relayout(std::nullopt);
}

void ModernCanvasLayout::pointerEnteredEdge()
{
    m_pointerAtEdge = true;
    ++m_retractGeneration;
    m_retractPending = false;
    if (!m_isPeeking && m_state.peekAvailable) {
        m_isPeeking = true;
        relayout(AnimationKind::layoutSpring);
    }
}

void ModernCanvasLayout::pointerLeftEdge()
{
    m_pointerAtEdge = false;
    scheduleRetract();
}

void ModernCanvasLayout::pointerEnteredPeekPanel()
{
    m_pointerInPeekPanel = true;
    ++m_retractGeneration;
    m_retractPending = false;
}

void ModernCanvasLayout::pointerLeftPeekPanel()
{
    m_pointerInPeekPanel = false;
    scheduleRetract();
}

void ModernCanvasLayout::scheduleRetract()
{
    const quint64 generation = ++m_retractGeneration;
    m_retractPending = true;
    m_clock->schedule(retractDelayMs, this, [this, generation] {
        if (generation != m_retractGeneration)
            return; // cancelled or replaced
        m_retractPending = false;
        if (!m_pointerAtEdge && !m_pointerInPeekPanel && m_isPeeking) {
            m_isPeeking = false;
            relayout(AnimationKind::layoutSpring);
        }
    });
}

void ModernCanvasLayout::resetPeek()
{
    ++m_retractGeneration;
    m_retractPending = false;
    m_pointerAtEdge = m_pointerInPeekPanel = false;
    if (m_isPeeking) {
        m_isPeeking = false;
        relayout(AnimationKind::layoutSpring);
    }
}
