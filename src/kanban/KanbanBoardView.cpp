#include "kanban/KanbanBoardView.h"

#include "activity/SubagentTracker.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/MotionSurfaceSwitch.h"
#include "design/StreamingReveal.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanCardFlights.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanCreateSheet.h"
#include "kanban/KanbanJSONValue.h"
#include "kanban/KanbanPalette.h"
#include "kanban/KanbanTask.h"
#include "kanban/KanbanTaskDrawer.h"
#include "kanban/KanbanViewModel.h"
#include "platform/AccessibleCover.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kKanbanLanesByProfileKey = QStringLiteral("kavo_kanban_lanes_by_profile");
const QString kKanbanProfileFilterKey = QStringLiteral("kavo_kanban_profile_filter");

// Invisible, but it takes the clicks outside the drawer and closes it.
class KanbanDrawerScrim : public QWidget
{
public:
    explicit KanbanDrawerScrim(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("KanbanDrawerScrim"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (m_onClick)
            m_onClick();
    }
    // The second click of a double-click on a card lands here, just after its first opened the
    // drawer: the card's drawer stays open.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 1));
    }

private:
    std::function<void()> m_onClick;
};

QFrame* kanbanBoardDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

} // namespace

KanbanBoardView::KanbanBoardView(KanbanViewModel* viewModel, bool showsToolbar, std::optional<QString> conversationThreadID,
                                 QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_showsToolbar(showsToolbar), m_threadID(std::move(conversationThreadID))
{
    setObjectName(QStringLiteral("KanbanBoardView"));
    setAutoFillBackground(true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_toolbar = buildToolbar();
    m_toolbarDivider = kanbanBoardDivider(this);
    m_column->addWidget(m_toolbar);
    m_column->addWidget(m_toolbarDivider);
    m_toolbar->setVisible(m_showsToolbar);
    m_toolbarDivider->setVisible(m_showsToolbar);
    m_column->addWidget(buildSearchRow());

    m_resultsStrip = new QWidget(this);
    m_resultsStrip->setObjectName(QStringLiteral("KanbanSearchResults"));
    auto* strip = new QVBoxLayout(m_resultsStrip);
    strip->setContentsMargins(0, 4, 0, 4);
    strip->setSpacing(4);
    m_resultsHeading = new QLabel(m_resultsStrip);
    m_resultsHeading->setContentsMargins(12, 0, 12, 0);
    strip->addWidget(m_resultsHeading);
    auto* chipScroll = new QScrollArea(m_resultsStrip);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->viewport()->setAutoFillBackground(false);
    auto* chips = new QWidget;
    m_resultsLayout = new QHBoxLayout(chips);
    m_resultsLayout->setContentsMargins(12, 0, 12, 0);
    m_resultsLayout->setSpacing(8);
    m_resultsLayout->addStretch(1);
    chipScroll->setWidget(chips);
    chips->setAutoFillBackground(false);
    chipScroll->setFixedHeight(52);
    strip->addWidget(chipScroll);
    m_column->addWidget(m_resultsStrip);
    m_resultsDivider = kanbanBoardDivider(this);
    m_column->addWidget(m_resultsDivider);
    m_resultsStrip->hide();
    m_resultsDivider->hide();

    m_lanesHost = new QWidget(this);
    m_lanesLayout = new QVBoxLayout(m_lanesHost);
    m_lanesLayout->setContentsMargins(0, 0, 0, 0);
    m_lanesLayout->setSpacing(0);
    m_column->addWidget(m_lanesHost, 1);
    m_column->addWidget(buildFooter());
    // Above the lanes, under the scrim and the drawer.
    m_cardFlights = new KanbanCardFlights(this);

    m_scrim = new KanbanDrawerScrim(
        [this] {
            if (m_viewModel)
                m_viewModel->setSelectedTaskID(std::nullopt);
        },
        this);
    m_scrim->hide();
    // While the details are open the board beneath the scrim takes no clicks; nor does it take
    // the keys or speak to a screen reader.
    AccessibleCover::setCovering(m_scrim, true);

    m_flashCleanup = new QTimer(this);
    m_flashCleanup->setSingleShot(true);
    m_flashCleanup->setInterval(KanbanBoardHighlights::kFlashCleanupMs);
    connect(m_flashCleanup, &QTimer::timeout, this, [this] {
        m_highlights.removeExpiredFlashes();
        refreshFlashes();
    });

    if (m_viewModel) {
        for (auto signal : {&KanbanViewModel::tasksChanged, &KanbanViewModel::conversationFilterChanged,
                            &KanbanViewModel::jobRosterChanged})
            connect(m_viewModel, signal, this, &KanbanBoardView::scheduleReload);
        connect(m_viewModel, &KanbanViewModel::searchChanged, this, &KanbanBoardView::refreshSearch);
        connect(m_viewModel, &KanbanViewModel::connectedChanged, this, &KanbanBoardView::refreshToolbar);
        connect(m_viewModel, &KanbanViewModel::lastErrorChanged, this, &KanbanBoardView::refreshFooter);
        connect(m_viewModel, &KanbanViewModel::dispatcherHealthChanged, this, &KanbanBoardView::refreshFooter);
        connect(m_viewModel, &KanbanViewModel::dispatcherHealthChanged, this, &KanbanBoardView::refreshToolbar);
        connect(m_viewModel, &KanbanViewModel::selectedTaskIDChanged, this, &KanbanBoardView::refreshDrawer);
    }
    UserDefaults& defaults = UserDefaults::standard();
    defaults.observe(kKanbanLanesByProfileKey, this, [this] {
        m_lanesByProfile->setChecked(lanesByProfile());
        rebuildRows();
    });
    defaults.observe(kKanbanProfileFilterKey, this, [this] {
        refreshToolbar();
        rebuildRows();
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    rebuildRows();
    refreshToolbar();
    refreshSearch();
    refreshFooter();
}

KanbanBoardView::~KanbanBoardView() = default;

bool KanbanBoardView::lanesByProfile()
{
    return UserDefaults::standard().boolValue(kKanbanLanesByProfileKey, false);
}

QString KanbanBoardView::profileFilter()
{
    return UserDefaults::standard().stringValue(kKanbanProfileFilterKey);
}

QWidget* KanbanBoardView::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("KanbanBoardToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_toolbarIcon = new QLabel(bar);
    m_toolbarTitle = new QLabel(tr("Kanban"), bar);
    m_triageBadge = new QLabel(bar);
    m_triageBadge->setObjectName(QStringLiteral("KanbanTriageBadge"));
    m_connectionDot = new QLabel(bar);
    m_connectionText = new QLabel(bar);
    m_conversationCheck = new QCheckBox(tr("This conversation"), bar);
    m_conversationCheck->setToolTip(tr("Show only tasks created from the current chat thread"));
    connect(m_conversationCheck, &QCheckBox::clicked, this, [this](bool checked) {
        if (!m_viewModel || !m_threadID)
            return;
        KanbanViewModel* model = m_viewModel;
        const std::optional<QString> thread = m_threadID;
        model->runDetached([model, thread, checked](CancelToken token) { return model->setConversationFilter(token, thread, checked); });
    });
    m_profilePicker = new QComboBox(bar);
    m_profilePicker->setMaximumWidth(180);
    m_profilePicker->setToolTip(tr("Filter to a single assignee profile"));
    connect(m_profilePicker, &QComboBox::activated, this, [this](int index) {
        UserDefaults::standard().setValue(kKanbanProfileFilterKey, m_profilePicker->itemData(index).toString());
    });
    m_lanesByProfile = new QCheckBox(tr("Lanes by profile"), bar);
    m_lanesByProfile->setToolTip(tr("When on, each profile gets its own row of columns."));
    m_lanesByProfile->setChecked(lanesByProfile());
    connect(m_lanesByProfile, &QCheckBox::toggled, this, [](bool on) {
        if (on != lanesByProfile())
            UserDefaults::standard().setValue(kKanbanLanesByProfileKey, on);
    });
    m_newTask = new QPushButton(tr("New task"), bar);
    m_newTask->setObjectName(QStringLiteral("KanbanNewTask"));
    m_newTask->setDefault(true);
    connect(m_newTask, &QPushButton::clicked, this, [this] {
        if (onNewTask) {
            onNewTask(this);
            return;
        }
        if (m_createSheet)
            return;
        m_createSheet = new KanbanCreateSheet(m_viewModel, this);
        connect(m_createSheet, &QDialog::finished, m_createSheet, &QObject::deleteLater);
        m_createSheet->open();
    });
    m_nudge = new QPushButton(tr("Nudge"), bar);
    m_nudge->setObjectName(QStringLiteral("KanbanNudge"));
    m_nudge->setToolTip(tr("Wake or restart the worker loop when idle"));
    connect(m_nudge, &QPushButton::clicked, this, &KanbanBoardView::nudge);
    row->addWidget(m_toolbarIcon);
    row->addWidget(m_toolbarTitle);
    row->addWidget(m_triageBadge);
    row->addWidget(m_connectionDot);
    row->addWidget(m_connectionText);
    row->addWidget(m_conversationCheck);
    row->addStretch(1);
    row->addWidget(m_profilePicker);
    row->addWidget(m_lanesByProfile);
    row->addWidget(m_newTask);
    row->addWidget(m_nudge);
    return bar;
}

QWidget* KanbanBoardView::buildSearchRow()
{
    m_searchRow = new QWidget(this);
    m_searchRow->setObjectName(QStringLiteral("KanbanSearchRow"));
    m_searchRow->setAccessibleName(tr("Search tasks"));
    m_searchRow->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_searchRow);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_searchIcon = new QLabel(m_searchRow);
    m_searchField = new QLineEdit(m_searchRow);
    m_searchField->setPlaceholderText(tr("Search tasks\u2026"));
    m_searchField->setFrame(false);
    // Without a frame, only its caret would show that it has the focus.
    KeyboardFocusRing::attach(m_searchField, 4);
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_viewModel)
            m_viewModel->setSearchQuery(text);
    });
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        if (KanbanViewModel* model = m_viewModel)
            model->runDetached([model](CancelToken token) { return model->search(token); });
    });
    m_searchClear = new QToolButton(m_searchRow);
    m_searchClear->setAutoRaise(true);
    m_searchClear->setAccessibleName(tr("Clear search"));
    connect(m_searchClear, &QToolButton::clicked, this, [this] {
        if (!m_viewModel)
            return;
        m_viewModel->setSearchQuery(QString());
        m_viewModel->setSearchResults({});
    });
    row->addWidget(m_searchIcon);
    row->addWidget(m_searchField, 1);
    row->addWidget(m_searchClear);
    return m_searchRow;
}

QWidget* KanbanBoardView::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("KanbanBoardFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 6, 12, 6);
    m_footerIcon = new QLabel(footer);
    m_footerText = new QLabel(footer);
    m_footerText->setTextFormat(Qt::PlainText);
    m_inflight = new QLabel(footer);
    row->addWidget(m_footerIcon);
    row->addWidget(m_footerText);
    row->addStretch(1);
    row->addWidget(m_inflight);
    return footer;
}

void KanbanBoardView::setConversationThreadID(std::optional<QString> threadID)
{
    if (threadID == m_threadID)
        return;
    m_threadID = std::move(threadID);
    refreshToolbar();
    if (KanbanViewModel* model = m_viewModel) {
        const std::optional<QString> thread = m_threadID;
        model->runDetached([model, thread](CancelToken token) { return model->updateConversationThread(token, thread); });
    }
}

void KanbanBoardView::setSubagentTracker(SubagentTracker* tracker)
{
    m_tracker = tracker;
    for (const LaneRow& row : std::as_const(m_rows)) {
        for (KanbanColumn* lane : row.lanes)
            lane->setSubagentTracker(tracker);
    }
}

void KanbanBoardView::setClock(KanbanBoardHighlights::Clock clock)
{
    m_highlights = KanbanBoardHighlights(std::move(clock));
}

int KanbanBoardView::triageCount(const QList<KanbanTask>& visible)
{
    int count = 0;
    for (const KanbanTask& task : visible) {
        if (task.assignee == QLatin1String("triage"))
            ++count;
    }
    return count;
}

std::optional<qint64> KanbanBoardView::inflightWorkers(const QJsonObject& health)
{
    const QJsonValue dispatcher = health.value(QStringLiteral("dispatcher"));
    if (!dispatcher.isObject() || !dispatcher.toObject().contains(QStringLiteral("inflight_workers")))
        return std::nullopt;
    const QJsonValue value = dispatcher.toObject().value(QStringLiteral("inflight_workers"));
    switch (KanbanJSONValue::kindOf(value)) {
    case KanbanJSONValue::Kind::integer:
        return value.toInteger();
    case KanbanJSONValue::Kind::number: {
        const double number = value.toDouble();
        constexpr double limit = 9223372036854775807.0;
        if (std::isfinite(number) && number > -limit && number < limit)
            return qint64(std::trunc(number));
        return 0;
    }
    case KanbanJSONValue::Kind::string: {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.toString();
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok);
        return decimal.match(text).hasMatch() && ok ? parsed : 0;
    }
    default:
        return 0;
    }
}

bool KanbanBoardView::animateArrivals() const
{
    return MotionSurfaceSwitches::isOn(MotionSurfaceSwitch::ArrivalHighlight)
           && !MotionContextProvider::shared().context().isSuppressed();
}

void KanbanBoardView::scheduleReload()
{
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_reloadPending)
            reload();
    });
}

void KanbanBoardView::flushPendingReload()
{
    if (m_reloadPending)
        reload();
}

void KanbanBoardView::reload()
{
    m_reloadPending = false;
    if (!m_viewModel)
        return;
    if (m_appeared && m_highlights.update(m_viewModel->visibleTasks(), animateArrivals()) && m_highlights.flashStarted())
        m_flashCleanup->start();
    // A new profile (or one that left) changes the rows of the by-profile mode.
    if (m_rowsByProfile) {
        QStringList shown;
        for (const LaneRow& row : std::as_const(m_rows))
            shown << row.profile.value_or(QString());
        if (shown != m_viewModel->assigneeOptions()) {
            rebuildRows();
            return;
        }
    }
    refreshLanes();
    refreshToolbar();
    refreshDrawer();
}

void KanbanBoardView::refreshToolbar()
{
    if (!m_viewModel)
        return;
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QList<KanbanTask> visible = m_viewModel->visibleTasks();
    const int triage = triageCount(visible);
    m_triageBadge->setVisible(triage >= 1);
    m_triageBadge->setText(QStringLiteral("Triage (%1)").arg(triage));
    const bool connected = m_viewModel->connected();
    const QColor dot = connected ? KavoSystemColors::green(look) : KanbanPalette::gray(look);
    QPixmap circle(8 * devicePixelRatioF(), 8 * devicePixelRatioF());
    circle.setDevicePixelRatio(devicePixelRatioF());
    circle.fill(Qt::transparent);
    {
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(dot);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(0, 0, 8, 8));
    }
    m_connectionDot->setPixmap(circle);
    m_connectionText->setText(connected ? tr("live") : tr("offline"));
    const QString help = connected ? tr("Connected to /kanban/stream") : tr("Disconnected; reconnecting in the background");
    m_connectionDot->setToolTip(help);
    m_connectionText->setToolTip(help);
    const bool hasThread = m_threadID && !m_threadID->isEmpty();
    m_conversationCheck->setVisible(hasThread);
    m_conversationCheck->setChecked(hasThread && m_viewModel->filterThisConversation()
                                    && m_viewModel->originThreadFilter() == *m_threadID);
    const QString filter = profileFilter();
    const QStringList options = m_viewModel->assigneeOptions();
    QStringList shown;
    for (int i = 0; i < m_profilePicker->count(); ++i)
        shown << m_profilePicker->itemData(i).toString();
    if (shown != QStringList{QString()} + options) {
        m_profilePicker->clear();
        m_profilePicker->addItem(tr("All profiles"), QString());
        for (const QString& option : options)
            m_profilePicker->addItem(m_viewModel->displayName(option), option);
    }
    m_profilePicker->setCurrentIndex(qMax(0, m_profilePicker->findData(filter)));
    const bool needsNudge = m_viewModel->dispatcherNeedsNudge();
    m_nudge->setDefault(needsNudge);
    m_nudge->setAccessibleName(needsNudge ? tr("Nudge dispatcher \u2014 loop idle, resume work") : tr("Nudge dispatcher"));
}

void KanbanBoardView::refreshSearch()
{
    if (!m_viewModel)
        return;
    const QString query = m_viewModel->searchQuery();
    if (m_searchField->text() != query)
        m_searchField->setText(query);
    m_searchClear->setVisible(!query.isEmpty());
    const QList<KanbanTask>& results = m_viewModel->searchResults();
    const QSet<QString> shownBefore(m_shownResultIDs.cbegin(), m_shownResultIDs.cend());
    m_shownResultIDs.clear();
    while (m_resultsLayout->count() > 1) {
        QLayoutItem* item = m_resultsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor fill = theme.usesSurfaceTokens ? theme.surface.raised : KavoSystemColors::controlBackground(look);
    for (qsizetype i = 0; i < results.size(); ++i) {
        const KanbanTask& result = results.at(i);
        auto* chip = new QPushButton(m_resultsLayout->parentWidget());
        chip->setObjectName(QStringLiteral("KanbanSearchChip"));
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton#KanbanSearchChip { background: %1; border-radius: 4px; border: none; }")
                                .arg(fill.name(QColor::HexArgb)));
        auto* stack = new QVBoxLayout(chip);
        stack->setContentsMargins(6, 6, 6, 6);
        stack->setSpacing(2);
        auto* title = new QLabel(result.title.isEmpty() ? result.id : result.title, chip);
        title->setTextFormat(Qt::PlainText);
        title->setFont(KavoFonts::caption(font(), true));
        setTextColor(title, theme.ink.primary);
        stack->addWidget(title);
        auto* meta = new QHBoxLayout;
        meta->setSpacing(4);
        QStringList parts{result.status, SubagentTracker::displayName(result.assignee, result.assigneeDisplay)};
        auto* info = new QLabel(parts.join(QStringLiteral("  ")), chip);
        info->setTextFormat(Qt::PlainText);
        info->setFont(KavoFonts::caption2(font()));
        setTextColor(info, theme.ink.secondary);
        meta->addWidget(info);
        if (result.searchScore) {
            meta->addStretch(1);
            auto* score = new QLabel(QString::number(*result.searchScore, 'f', 1), chip);
            score->setFont(KavoFonts::caption2(font()));
            setTextColor(score, KanbanPalette::tertiary(theme.ink.secondary));
            meta->addWidget(score);
        }
        if (result.searchSource && *result.searchSource != QLatin1String("lexical")) {
            auto* source = new QLabel(chip);
            source->setPixmap(SymbolIcon::pixmap(*result.searchSource == QLatin1String("both") ? QStringLiteral("sparkles")
                                                                                                 : QStringLiteral("brain"),
                                                 KavoSystemColors::purple(look), 10, devicePixelRatioF()));
            meta->addWidget(source);
        }
        stack->addLayout(meta);
        const QString id = result.id;
        connect(chip, &QPushButton::clicked, this, [this, id] {
            if (m_viewModel)
                m_viewModel->setSelectedTaskID(id);
        });
        chip->setMinimumSize(stack->sizeHint());
        m_resultsLayout->insertWidget(int(i), chip);
        // Chips new to the strip come in from the top (a fade alone under reduced motion).
        if (!shownBefore.contains(id) && isVisible()) {
            auto* reveal = new StreamingReveal(chip, StreamingReveal::Edge::Top);
            reveal->insert(MotionRule::animation(MotionSpring::smooth(), MotionSpring::smoothVivid()));
        }
        m_shownResultIDs << id;
    }
    m_resultsHeading->setText(QStringLiteral("Search results (%1)").arg(results.size()));
    m_resultsStrip->setVisible(!results.isEmpty());
    m_resultsDivider->setVisible(!results.isEmpty());
}

QList<QPushButton*> KanbanBoardView::resultChips() const
{
    return m_resultsStrip->findChildren<QPushButton*>(QStringLiteral("KanbanSearchChip"));
}

void KanbanBoardView::refreshFooter()
{
    if (!m_viewModel)
        return;
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const std::optional<QString>& error = m_viewModel->lastError();
    if (error) {
        m_footerIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), KanbanPalette::yellow(look), 12,
                                                   devicePixelRatioF()));
        m_footerIcon->show();
        m_footerText->setText(*error);
        m_footerText->setAccessibleName(*error);
    } else if (m_viewModel->dispatcherNeedsNudge()) {
        m_footerIcon->hide();
        m_footerText->setText(tr("Dispatcher idle \u2014 Nudge to resume"));
        m_footerText->setAccessibleName(tr("Dispatcher idle. Use Nudge to resume."));
    } else {
        m_footerIcon->hide();
        m_footerText->clear();
    }
    const std::optional<qint64> inflight = inflightWorkers(m_viewModel->dispatcherHealth());
    m_inflight->setVisible(inflight.has_value());
    m_inflight->setText(QStringLiteral("Inflight: %1").arg(inflight.value_or(0)));
}

void KanbanBoardView::nudge()
{
    KanbanViewModel* model = m_viewModel;
    if (!model)
        return;
    model->runDetached([model](CancelToken token) -> QCoro::Task<> {
        const bool ok = co_await token.task(model->postAction(token, QStringLiteral("kanban/dispatcher/nudge"), std::nullopt));
        if (ok)
            co_await token.task(model->refreshDispatcherHealth(token));
    });
}

void KanbanBoardView::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor secondary = theme.ink.secondary;
    setPaletteColor(this, QPalette::Window, theme.usesSurfaceTokens ? theme.surface.canvas : KavoSystemColors::windowBackground(look));
    for (const LaneRow& row : std::as_const(m_rows)) {
        for (KanbanColumn* lane : row.lanes)
            lane->setBackdrop(palette().color(QPalette::Window));
    }
    const QColor raised = theme.usesSurfaceTokens ? theme.surface.raised : KavoSystemColors::controlBackground(look);
    setPaletteColor(m_searchRow, QPalette::Window, withScaledAlpha(raised, 0.5));
    setPaletteColor(m_searchField, QPalette::Base, Qt::transparent);
    setTextColor(m_searchField, theme.ink.primary);
    m_searchIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), secondary, 14, devicePixelRatioF()));
    m_searchClear->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), secondary));
    m_toolbarIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("rectangle.split.3x1"), secondary, 14, devicePixelRatioF()));
    m_toolbarTitle->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize, true));
    setTextColor(m_toolbarTitle, theme.ink.primary);
    const QColor purple = KavoSystemColors::purple(look);
    m_triageBadge->setFont(KavoFonts::caption(font(), true));
    m_triageBadge->setStyleSheet(KanbanPalette::chipStyleSheet(purple, withAlpha(purple, 0.15), 6));
    m_connectionText->setFont(KavoFonts::caption(font()));
    setTextColor(m_connectionText, secondary);
    m_newTask->setIcon(SymbolIcon::icon(QStringLiteral("plus.circle")));
    m_nudge->setIcon(SymbolIcon::icon(QStringLiteral("bolt")));
    m_resultsHeading->setFont(KavoFonts::caption(font(), true));
    setTextColor(m_resultsHeading, secondary);
    for (QWidget* control : std::initializer_list<QWidget*>{m_conversationCheck, m_lanesByProfile})
        setTextColor(control, theme.ink.primary);
    for (QLabel* label : {m_footerText, m_inflight}) {
        label->setFont(KavoFonts::caption(font()));
        setTextColor(label, secondary);
    }
    for (QFrame* divider : {m_toolbarDivider, m_resultsDivider})
        setPaletteColor(divider, QPalette::WindowText, theme.surface.separator);
    refreshToolbar();
    refreshFooter();
}

void KanbanBoardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_viewModel)
        return;
    m_reloadPending = false;
    m_highlights.appear(m_viewModel->visibleTasks(), animateArrivals());
    m_appeared = true;
    refreshLanes();
    refreshToolbar();
    refreshDrawer();
}

void KanbanBoardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_flashCleanup->stop();
}

void KanbanBoardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutDrawer();
}
