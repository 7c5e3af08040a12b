#include "kanban/KanbanPanelOverlay.h"

#include "activity/SubagentTracker.h"
#include "app/BackendEndpoint.h"
#include "design/ColorAlpha.h"
#include "design/FirstRunChrome.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/SymbolIcon.h"
#include "design/TabStaysWithin.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanViewModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

KanbanPanelOverlay::KanbanPanelOverlay(KanbanViewModel* viewModel, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("KanbanPanelOverlay"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("KanbanOverlayHeader"));
    m_header->setAccessibleName(tr("Kanban board"));
    m_header->setAutoFillBackground(true);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(18, 12, 18, 12);
    header->setSpacing(12);
    m_icon = new QLabel(m_header);
    header->addWidget(m_icon);
    header->addStretch(1);
    m_conversationCheck = new QCheckBox(tr("This conversation"), m_header);
    connect(m_conversationCheck, &QCheckBox::clicked, this, [this](bool checked) {
        KanbanViewModel* model = m_viewModel;
        const std::optional<QString> thread = threadID();
        if (!model || !thread)
            return;
        model->runDetached([model, thread, checked](CancelToken token) { return model->setConversationFilter(token, thread, checked); });
    });
    header->addWidget(m_conversationCheck);
    m_back = new QPushButton(tr("Back to Chat"), m_header);
    m_back->setObjectName(QStringLiteral("KanbanBackToChat"));
    m_back->setToolTip(tr("Close Kanban board"));
    // Prominent by its fill, not as a default button: that one is outlined as if it held the keys
    // all the time. The ring shows where they are; Return presses it while it has them.
    m_back->setAutoDefault(true);
    KeyboardFocusRing::attach(m_back, 7);
    connect(m_back, &QPushButton::clicked, this, &KanbanPanelOverlay::dismiss);
    header->addWidget(m_back);
    layout->addWidget(m_header);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("KanbanOverlayDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    m_content = new QWidget(this);
    m_contentStack = new QStackedLayout(m_content);
    m_waiting = new QLabel(tr("Waiting for the app backend\u2026\n\nStart the app and wait until the chat is ready, then open Kanban again."),
                           m_content);
    m_waiting->setAlignment(Qt::AlignCenter);
    m_waiting->setWordWrap(true);
    m_waiting->setContentsMargins(32, 32, 32, 32);
    m_contentStack->addWidget(m_waiting);
    layout->addWidget(m_content, 1);

    if (m_viewModel) {
        connect(m_viewModel, &KanbanViewModel::activeChanged, this, &KanbanPanelOverlay::refresh);
        connect(m_viewModel, &KanbanViewModel::conversationFilterChanged, this, &KanbanPanelOverlay::refresh);
    }
    // Escape anywhere in the main window closes the board, except while one of its dialogs is open.
    qApp->installEventFilter(this);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh();
}

KanbanPanelOverlay::~KanbanPanelOverlay()
{
    qApp->removeEventFilter(this);
}

std::optional<QString> KanbanPanelOverlay::threadID() const
{
    if (!m_hooks.selectedThreadID)
        return std::nullopt;
    const QString trimmed = m_hooks.selectedThreadID().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void KanbanPanelOverlay::watchEndpoint()
{
    BackendEndpoint* endpoint = m_viewModel ? m_viewModel->endpoint() : nullptr;
    if (endpoint == m_watchedEndpoint)
        return;
    if (m_watchedEndpoint)
        disconnect(m_watchedEndpoint, nullptr, this, nullptr);
    m_watchedEndpoint = endpoint;
    if (endpoint)
        connect(endpoint, &BackendEndpoint::connectionChanged, this, &KanbanPanelOverlay::refresh);
}

void KanbanPanelOverlay::refresh()
{
    watchEndpoint();
    const std::optional<QString> thread = threadID();
    m_conversationCheck->setVisible(thread.has_value());
    m_conversationCheck->setChecked(thread && m_viewModel && m_viewModel->filterThisConversation()
                                    && m_viewModel->originThreadFilter() == *thread);
    BackendEndpoint* endpoint = m_watchedEndpoint;
    const std::optional<QUrl> base = endpoint ? endpoint->baseURL() : std::nullopt;
    // The model's session runs exactly while the backend is ready (its owner starts and stops it).
    const bool ready = base && endpoint && !endpoint->authToken().isEmpty() && m_viewModel->isActive();
    const QString baseText = ready ? base->toString() : QString();
    if (!ready) {
        m_hydrate.cancel();
        if (m_board)
            m_board->deleteLater();
        m_board = nullptr;
        m_boardBaseURL.clear();
        m_contentStack->setCurrentWidget(m_waiting);
        return;
    }
    if (m_board && baseText == m_boardBaseURL) {
        m_board->setConversationThreadID(thread);
        return;
    }
    // Another backend: a fresh board whose own state starts over.
    if (m_board)
        m_board->deleteLater();
    m_boardBaseURL = baseText;
    m_board = new KanbanBoardView(m_viewModel, false, thread, m_content);
    m_board->setSubagentTracker(m_tracker);
    m_contentStack->addWidget(m_board);
    m_contentStack->setCurrentWidget(m_board);
    QPointer<KanbanViewModel> model = m_viewModel;
    m_hydrate.start([model](CancelToken token) -> QCoro::Task<> {
        if (model)
            co_await token.task(model->hydrate(token));
    });
}

void KanbanPanelOverlay::dismiss()
{
    if (m_hooks.dismiss)
        m_hooks.dismiss();
}

void KanbanPanelOverlay::takeKeys()
{
    if (m_board && m_contentStack->currentWidget() == m_board) {
        m_board->takeKeys();
        return;
    }
    QWidget* first = m_conversationCheck->isVisibleTo(this) ? static_cast<QWidget*>(m_conversationCheck) : m_back;
    first->setFocus(Qt::TabFocusReason);
}

void KanbanPanelOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void KanbanPanelOverlay::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    setPaletteColor(m_header, QPalette::Window, theme.usesSurfaceTokens ? theme.surface.panel : KavoSystemColors::windowBackground(look));
    m_icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("rectangle.split.3x1"), theme.ink.secondary, 20, devicePixelRatioF()));
    FirstRunChrome::styleProminentButton(m_back, theme);
    m_back->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), theme.accent.onAccent));
    m_back->setFont(KavoFonts::withPixelSize(font(), 13, true));
    setTextColor(m_waiting, theme.ink.secondary);
    setTextColor(m_conversationCheck, theme.ink.primary);
    if (auto* divider = findChild<QFrame*>(QStringLiteral("KanbanOverlayDivider")))
        setPaletteColor(divider, QPalette::WindowText, theme.surface.separator);
    update();
}

void KanbanPanelOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const KavoTheme theme = ThemeLookup::currentTheme();
    painter.fillRect(rect(), theme.usesSurfaceTokens ? theme.surface.canvas
                                                     : KavoSystemColors::windowBackground(ThemeLookup::currentAppearance()));
}

bool KanbanPanelOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isVisible()) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && target->window() == window() && !QApplication::activeModalWidget()
            && !QApplication::activePopupWidget()) {
            dismiss();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool KanbanPanelOverlay::focusNextPrevChild(bool next)
{
    // The board covers the window: Tab goes round its own controls, never under it, where Return
    // and Space would press what nobody sees.
    return moveTabFocusWithin(this, next) || QWidget::focusNextPrevChild(next);
}

void KanbanPanelOverlay::setSubagentTracker(SubagentTracker* tracker)
{
    m_tracker = tracker;
    if (m_board)
        m_board->setSubagentTracker(tracker);
}

SubagentTracker* KanbanPanelOverlay::subagentTracker() const
{
    return m_tracker;
}
