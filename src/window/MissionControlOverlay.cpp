#include "window/MissionControlOverlay.h"

#include "activity/ActivityFeedView.h"
#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "app/BackendEndpointCalls.h"
#include "app/ImageViewerContent.h"
#include "design/ColorAlpha.h"
#include "design/KeyboardFocusRing.h"
#include "design/MotionContextProvider.h"
#include "design/RestingOpacityEffect.h"
#include "design/SegmentedTabStop.h"
#include "design/SymbolIcon.h"
#include "design/TabStaysWithin.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanViewModel.h"
#include "platform/AccessibleFocusHold.h"
#include "window/LiveViewPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QLabel* missionControlNotice(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName("MissionControlNotice");
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, ThemeLookup::currentTheme().ink.secondary);
    return label;
}

} // namespace

MissionControlOverlay::MissionControlOverlay(BackendEndpoint* backend, SubagentTracker* subagentTracker,
                                             ActivityViewModel* activityViewModel, KanbanViewModel* kanbanViewModel,
                                             ValueBinding<bool> isPresented, QString currentThreadID,
                                             std::function<void(const QString&)> onOpenKanbanForThread, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_subagentTracker(subagentTracker)
    , m_activityViewModel(activityViewModel)
    , m_kanbanViewModel(kanbanViewModel)
    , m_isPresented(std::move(isPresented))
    , m_currentThreadID(std::move(currentThreadID))
    , m_onOpenKanbanForThread(std::move(onOpenKanbanForThread))
    , m_body(new QWidget(this))
    , m_opacity(new RestingOpacityEffect(m_body))
    , m_fade(new QVariantAnimation(this))
    , m_tabs(new QButtonGroup(this))
{
    setObjectName("MissionControlOverlay");
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);
    m_body->setGraphicsEffect(m_opacity);
    m_opacity->setOpacity(0);

    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(m_body);
    header->setObjectName("MissionControlHeader");
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 12, 18, 12);
    auto* symbol = new QLabel(header);
    symbol->setObjectName("MissionControlSymbol");
    symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("square.grid.2x2"), palette().color(QPalette::PlaceholderText), 18,
                                         devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Mission Control"), header);
    title->setObjectName("MissionControlTitle");
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    auto* back = new QPushButton(QStringLiteral("Back to Chat"), header);
    back->setObjectName("MissionControlBack");
    // Its style sheet drops the style's focus frame.
    KeyboardFocusRing::attach(back, 6);
    headerRow->addWidget(symbol);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(back);
    column->addWidget(header);
    auto* divider = new QWidget(m_body);
    divider->setObjectName("MissionControlDivider");
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);

    auto* picker = new QWidget(m_body);
    picker->setObjectName("MissionControlTabs");
    picker->setAccessibleName(QStringLiteral("Tab"));
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(16, 8, 16, 8);
    pickerRow->setSpacing(0);
    pickerRow->addStretch(1);
    for (MissionControlTab tab : allTabs()) {
        auto* segment = new QToolButton(picker);
        segment->setObjectName(QStringLiteral("MissionControlTab_") + rawValue(tab));
        segment->setText(segmentTitle(tab));
        segment->setIcon(SymbolIcon::icon(segmentSymbol(tab)));
        segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        m_tabs->addButton(segment, int(tab));
        pickerRow->addWidget(segment);
    }
    pickerRow->addStretch(1);
    m_tabs->button(int(MissionControlTab::activity))->setChecked(true);
    SegmentedTabStop::keep(m_tabs);
    column->addWidget(picker);

    m_contentHost = new QVBoxLayout;
    m_contentHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contentHost, 1);

    connect(back, &QPushButton::clicked, this, &MissionControlOverlay::dismiss);
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { setTab(MissionControlTab(id)); });
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { m_opacity->setOpacity(value.toReal()); });
    if (m_backend)
        observeEndpointConnection(m_backend, this, [this] { rebuildContent(); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    qApp->installEventFilter(this);
    rebuildContent();
}

MissionControlOverlay::~MissionControlOverlay()
{
    qApp->removeEventFilter(this);
}

QList<MissionControlOverlay::MissionControlTab> MissionControlOverlay::allTabs()
{
    return {MissionControlTab::activity, MissionControlTab::kanban, MissionControlTab::liveView};
}

QString MissionControlOverlay::rawValue(MissionControlTab tab)
{
    switch (tab) {
    case MissionControlTab::activity:
        return QStringLiteral("activity");
    case MissionControlTab::kanban:
        return QStringLiteral("kanban");
    case MissionControlTab::liveView:
        break;
    }
    return QStringLiteral("liveView");
}

std::optional<MissionControlOverlay::MissionControlTab> MissionControlOverlay::tabFromRawValue(const QString& raw)
{
    for (MissionControlTab tab : allTabs()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QString MissionControlOverlay::segmentTitle(MissionControlTab tab)
{
    switch (tab) {
    case MissionControlTab::activity:
        return QStringLiteral("Activity");
    case MissionControlTab::kanban:
        return QStringLiteral("Kanban");
    case MissionControlTab::liveView:
        break;
    }
    return QStringLiteral("Live View");
}

QString MissionControlOverlay::segmentSymbol(MissionControlTab tab)
{
    switch (tab) {
    case MissionControlTab::activity:
        return QStringLiteral("list.bullet.rectangle.portrait");
    case MissionControlTab::kanban:
        return QStringLiteral("rectangle.split.3x1");
    case MissionControlTab::liveView:
        break;
    }
    return QStringLiteral("eye");
}

int MissionControlOverlay::revealMilliseconds(bool reduceMotion, const QString& rawPreference)
{
    if (reduceMotion || rawPreference == QLatin1String("calm"))
        return 80;
    if (rawPreference == QLatin1String("vivid"))
        return 425;
    return 340;
}

qreal MissionControlOverlay::contentOpacity() const
{
    return m_opacity->opacity();
}

void MissionControlOverlay::setTab(MissionControlTab tab)
{
    if (QAbstractButton* segment = m_tabs->button(int(tab)))
        segment->setChecked(true);
    if (m_tab == tab)
        return;
    m_tab = tab;
    rebuildContent();
}

void MissionControlOverlay::rebuildContent()
{
    m_hydrate.cancel();
    if (m_content) {
        m_contentHost->removeWidget(m_content);
        delete m_content;
        m_content = nullptr;
    }
    const std::optional<QUrl> baseURL = m_backend ? baseURLOf(m_backend) : std::nullopt;
    const QString token = m_backend ? endpointAuthToken(m_backend) : QString();
    switch (m_tab) {
    case MissionControlTab::activity: {
        auto* feed = new ActivityFeedView(m_activityViewModel, m_currentThreadID, nullptr, m_onOpenKanbanForThread, nullptr, m_body);
        feed->setSubagentTracker(m_subagentTracker);
        m_content = feed;
        break;
    }
    case MissionControlTab::kanban:
        if (!baseURL || token.isEmpty()) {
            m_content = missionControlNotice(QStringLiteral("Waiting for the app backend…"), m_body);
            break;
        }
        if (m_kanbanViewModel) {
            auto* board = new KanbanBoardView(m_kanbanViewModel, false, std::nullopt, m_body);
            board->setSubagentTracker(m_subagentTracker);
            m_content = board;
        } else {
            m_content = missionControlNotice(QStringLiteral("Kanban Board"), m_body);
        }
        m_content->setObjectName("MissionControlKanbanBoard");
        // Each appearance of the board fetches a fresh snapshot.
        if (m_kanbanViewModel) {
            QPointer<KanbanViewModel> model = m_kanbanViewModel;
            m_hydrate.start([model](CancelToken token) -> QCoro::Task<> {
                if (model)
                    co_await token.task(model->hydrate(token));
            });
        }
        break;
    case MissionControlTab::liveView:
        if (!baseURL || m_currentThreadID.isEmpty()) {
            m_content = missionControlNotice(QStringLiteral("Open a conversation to use Live View."), m_body);
            break;
        }
        m_content = new LiveViewPanel(*baseURL, token, m_currentThreadID,
                                      ValueBinding<std::optional<ImageViewerContent>>{
                                          [] { return std::optional<ImageViewerContent>(); },
                                          [](const std::optional<ImageViewerContent>&) {}},
                                      m_subagentTracker, m_body);
        break;
    }
    m_contentHost->addWidget(m_content, 1);
}

bool MissionControlOverlay::focusNextPrevChild(bool next)
{
    // The overlay covers the window: Tab goes round its own controls, never under it, where
    // Return and Space would press what nobody sees.
    return moveTabFocusWithin(this, next) || QWidget::focusNextPrevChild(next);
}

void MissionControlOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The keys come along: a focus left beneath would type into what the overlay hides.
    QWidget* focus = QApplication::focusWidget();
    if (parentWidget() && focus && focus != this && !isAncestorOf(focus) && parentWidget()->isAncestorOf(focus)) {
        // Onto its first control, ringed, so the keys are seen to have come along; by way of the
        // overlay itself, which a screen reader is not told of.
        AccessibleFocusHold::untilSettled();
        setFocus(Qt::OtherFocusReason);
        moveTabFocusWithin(this, true);
    }
    m_revealed = false;
    m_opacity->setOpacity(0);
    QTimer::singleShot(0, this, [this] { fadeTo(true); });
}

void MissionControlOverlay::fadeTo(bool revealed)
{
    m_revealed = revealed;
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const int duration = revealMilliseconds(motion.reduceMotion(), motion.rawPreference());
    const bool linear = duration == 80;
    m_fade->stop();
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(revealed ? 1.0 : 0.0);
    m_fade->setDuration(duration);
    m_fade->setEasingCurve(linear ? QEasingCurve::Linear : QEasingCurve::OutCubic);
    m_fade->start();
}

void MissionControlOverlay::dismiss()
{
    fadeTo(false);
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const int delay = revealMilliseconds(motion.reduceMotion(), motion.rawPreference());
    // Not tied to this overlay: the host may remove it first; writing false twice changes nothing.
    const ValueBinding<bool> presented = m_isPresented;
    QTimer::singleShot(delay, qApp, [presented] { presented.setValue(false); });
}

bool MissionControlOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !isVisible())
        return QWidget::eventFilter(watched, event);
    // Only presses in this overlay's own window close it.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window())
        return QWidget::eventFilter(watched, event);
    dismiss();
    return true;
}

void MissionControlOverlay::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    setPaletteColor(this, QPalette::WindowText, theme.ink.primary);
    setPaletteColor(this, QPalette::Base, theme.surface.canvas);
    setPaletteColor(this, QPalette::Button, theme.surface.raised);
    setPaletteColor(this, QPalette::ButtonText, theme.ink.primary);
    setPaletteColor(this, QPalette::PlaceholderText, theme.ink.secondary);
    if (auto* symbol = findChild<QLabel*>(QStringLiteral("MissionControlSymbol")))
        symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("square.grid.2x2"), theme.ink.secondary, 18, devicePixelRatioF()));
    if (auto* back = findChild<QPushButton*>(QStringLiteral("MissionControlBack")))
        back->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 5px 14px; }")
                                .arg(theme.accent.base.name(QColor::HexArgb), theme.accent.onAccent.name(QColor::HexArgb)));
    for (MissionControlTab tab : allTabs()) {
        QAbstractButton* segment = m_tabs->button(int(tab));
        segment->setIcon(SymbolIcon::tinted(segmentSymbol(tab), theme.ink.primary));
        segment->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; padding: 3px 12px; }"
                                              "QToolButton:checked { background: %4; }")
                                   .arg(theme.surface.raised.name(QColor::HexArgb), theme.ink.primary.name(QColor::HexArgb),
                                        theme.surface.separator.name(QColor::HexArgb),
                                        withAlpha(theme.accent.base, 0.35).name(QColor::HexArgb)));
    }
    if (auto* divider = findChild<QWidget*>(QStringLiteral("MissionControlDivider")))
        setPaletteColor(divider, QPalette::Window, theme.surface.separator);
    if (auto* notice = qobject_cast<QLabel*>(m_content))
        setTextColor(notice, theme.ink.secondary);
}
