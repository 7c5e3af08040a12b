#include "kanban/KanbanTaskDrawer.h"

#include "activity/SubagentTracker.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/MotionAnimation.h"
#include "design/MotionRule.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanDrawerActionBar.h"
#include "kanban/KanbanDrawerRunsSection.h"
#include "kanban/KanbanDrawerTriageBox.h"
#include "platform/FileReveal.h"
#include "kanban/KanbanPalette.h"
#include "kanban/KanbanRetryCountdown.h"
#include "kanban/KanbanViewModel.h"
#include "kanban/KanbanSymbolChip.h"
#include "kanban/KanbanWorkerMissionLog.h"

#include <QDir>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

KanbanTaskDrawer::KanbanTaskDrawer(KanbanViewModel* viewModel, const QString& taskID, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_taskID(taskID)
{
    setObjectName(QStringLiteral("KanbanTaskDrawer"));
    // As tall as the board lets it be: what does not fit scrolls above the action bar, which
    // stays whole at the bottom.
    setMinimumWidth(480);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(17, 16, 16, 16);
    frame->setSpacing(10);
    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("KanbanDrawerBody"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setWidgetResizable(true);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setFocusPolicy(Qt::NoFocus);
    m_body->setAutoFillBackground(false);
    m_body->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    m_body->setWidget(content);
    frame->addWidget(m_body, 1);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(content);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_kind = new KanbanSymbolChip(7, 3, 4, content);
    m_kind->setObjectName(QStringLiteral("KanbanDrawerKindChip"));
    m_status = new KanbanSymbolChip(8, 3, 5, content);
    m_status->setObjectName(QStringLiteral("KanbanDrawerStatusChip"));
    header->addWidget(m_title, 1);
    header->addWidget(m_kind, 0, Qt::AlignTop);
    header->addWidget(m_status, 0, Qt::AlignTop);
    outer->addLayout(header);

    m_gaveUp = new QLabel(tr("Gave up"), content);
    m_gaveUp->setToolTip(tr("Task gave up after repeated failures"));
    m_retry = new QLabel(content);
    m_details = new QLabel(content);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_taskBody = new QLabel(content);
    m_taskBody->setTextFormat(Qt::PlainText);
    m_taskBody->setWordWrap(true);
    m_taskBody->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_taskBody->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_reveal = new QPushButton(tr("Show in File Manager"), content);
    m_reveal->setObjectName(QStringLiteral("KanbanDrawerReveal"));
    m_reveal->setFlat(true);
    m_reveal->setCursor(Qt::PointingHandCursor);
    m_reveal->setIcon(SymbolIcon::icon(QStringLiteral("folder")));
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        const std::optional<QString> folder = runFolder(m_task, m_viewModel ? m_viewModel->runsByTask().value(m_taskID)
                                                                             : QList<KanbanRun>());
        if (folder)
            FileReveal::reveal(expandedRunFolder(*folder));
    });
    m_triage = new KanbanDrawerTriageBox(viewModel, taskID, content);
    m_parentsHeading = new QLabel(tr("Parents"), content);
    m_parents = new QLabel(content);
    m_parents->setObjectName(QStringLiteral("KanbanDrawerParents"));
    m_parents->setTextFormat(Qt::PlainText);
    m_parents->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QWidget* line : std::initializer_list<QWidget*>{m_gaveUp, m_retry, m_reveal, m_details, m_triage,
                                                         m_parentsHeading, m_parents, m_taskBody})
        outer->addWidget(line, 0, line == m_reveal ? Qt::AlignLeft : Qt::Alignment());
    m_log = new KanbanWorkerMissionLog(content);
    outer->addWidget(m_log, 3);

    // Runs and similar tasks scroll on their own, so a long history leaves the log in view.
    auto* lower = new QScrollArea(content);
    lower->setFrameShape(QFrame::NoFrame);
    lower->setWidgetResizable(true);
    lower->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lower->setAutoFillBackground(false);
    lower->viewport()->setAutoFillBackground(false);
    // It takes the keys that scroll it, and without a frame nothing else would show it has them.
    KeyboardFocusRing::attach(lower, 6);
    lower->setAccessibleName(tr("Runs and similar tasks"));
    m_runs = new KanbanDrawerRunsSection(viewModel, taskID);
    m_runs->setAutoFillBackground(false);
    lower->setWidget(m_runs);
    outer->addWidget(lower, 2);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    frame->addWidget(divider);
    m_actions = new KanbanDrawerActionBar(viewModel, taskID, this);
    m_close = m_actions->closeButton();
    frame->addWidget(m_actions);

    m_livePoll = new QTimer(this);
    m_livePoll->setInterval(2000);
    connect(m_livePoll, &QTimer::timeout, this, [this] { reloadRuns(true); });
    if (m_viewModel) {
        connect(m_viewModel, &KanbanViewModel::tasksChanged, this, &KanbanTaskDrawer::refresh);
        connect(m_viewModel, &KanbanViewModel::runsChanged, this, &KanbanTaskDrawer::refresh);
        connect(m_viewModel->retryCountdown(), &KanbanRetryCountdown::ticked, this, &KanbanTaskDrawer::refresh);
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh();
}

KanbanTaskDrawer::~KanbanTaskDrawer()
{
    if (m_viewModel)
        m_viewModel->cancelRunsReload(m_taskID);
}

QString KanbanTaskDrawer::detailsText(const KanbanTask& task, qint64 attempts, const QString& assigneeName)
{
    QStringList parts{task.id, assigneeName, task.tenant, QStringLiteral("P%1").arg(task.priority)};
    parts << (attempts == 1 ? QStringLiteral("1 attempt") : QStringLiteral("%1 attempts").arg(QLocale().toString(attempts)));
    return parts.join(QStringLiteral(" \u00b7 "));
}

std::optional<QString> KanbanTaskDrawer::runFolder(const KanbanTask& task, const QList<KanbanRun>& runs)
{
    const QJsonValue direct = task.metadata.value(QStringLiteral("web_act_run_dir"));
    if (direct.isString() && !direct.toString().isEmpty())
        return direct.toString();
    for (const KanbanRun& run : runs) {
        if (std::optional<QString> folder = run.webActRunDirectory())
            return folder;
    }
    return std::nullopt;
}

QString KanbanTaskDrawer::expandedRunFolder(const QString& folder)
{
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

void KanbanTaskDrawer::reloadRuns(bool force)
{
    KanbanViewModel* model = m_viewModel;
    if (!model)
        return;
    const QString id = m_taskID;
    model->runDetached([model, id, force](CancelToken token) { return model->loadRuns(token, id, force); });
}

void KanbanTaskDrawer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    KanbanViewModel* model = m_viewModel;
    if (!model)
        return;
    const QString id = m_taskID;
    m_loads.start([model, id](CancelToken token) -> QCoro::Task<> {
        co_await token.task(model->loadRuns(token, id, false));
        co_await token.task(model->loadSimilarTasks(token, id));
    });
    m_lastRevision = model->runsRevision(id);
    refresh();
}

void KanbanTaskDrawer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_livePoll->stop();
    m_loads.cancel();
    if (m_viewModel)
        m_viewModel->cancelRunsReload(m_taskID);
}

void KanbanTaskDrawer::refresh()
{
    if (!m_viewModel)
        return;
    for (const KanbanTask& task : m_viewModel->tasks()) {
        if (task.id == m_taskID) {
            m_task = task;
            break;
        }
    }
    const QList<KanbanRun> runs = m_viewModel->runsByTask().value(m_taskID);
    const bool live = m_task.status == QLatin1String("in_progress");
    m_title->setText(KanbanCard::titleText(m_task));
    applyChips(true);
    m_gaveUp->setVisible(KanbanCard::hasGivenUp(runs));
    const std::optional<QString> retry = m_task.retryCountdownText(m_viewModel->now());
    m_retry->setVisible(retry.has_value());
    m_retry->setText(retry.value_or(QString()));
    // The task counts its attempts before its runs are loaded, and the backend counts every run
    // beyond the page loaded.
    const qint64 attempts = qMax<qint64>(m_task.lastAttempt, m_viewModel->runsTotal(m_taskID));
    m_details->setText(detailsText(m_task, attempts, SubagentTracker::displayName(m_task.assignee, m_task.assigneeDisplay)));
    const std::optional<QString> folder = runFolder(m_task, runs);
    m_reveal->setVisible(folder && (m_task.status == QLatin1String("done") || m_task.status == QLatin1String("blocked")));
    m_reveal->setToolTip(folder.value_or(QString()));
    m_triage->setVisible(m_task.assignee == QLatin1String("triage"));
    m_triage->setTask(m_task.status, m_task.specifierProfile());
    const QStringList parents = m_task.allParentIDs();
    m_parentsHeading->setVisible(!parents.isEmpty());
    m_parents->setVisible(!parents.isEmpty());
    m_parents->setText(parents.join(u'\n'));
    m_taskBody->setVisible(!m_task.body.trimmed().isEmpty());
    m_taskBody->setText(m_task.body);
    m_log->setContent(m_task, runs, live);
    if (live && isVisible())
        m_livePoll->start();
    else
        m_livePoll->stop();
    const int revision = m_viewModel->runsRevision(m_taskID);
    if (isVisible() && revision != m_lastRevision) {
        m_lastRevision = revision;
        reloadRuns(true);
    }
    restyle();
}

KanbanTaskDrawer::ChipStyle KanbanTaskDrawer::kindChipStyle(const QString& kind)
{
    if (kind == QLatin1String("web_act"))
        return {QStringLiteral("web act"), QStringLiteral("globe"), QStringLiteral("teal")};
    if (kind == QLatin1String("video_render"))
        return {QStringLiteral("video"), QStringLiteral("film"), QStringLiteral("purple")};
    if (kind == QLatin1String("document"))
        return {QStringLiteral("document"), QStringLiteral("doc.text"), QStringLiteral("blue")};
    return {QString(kind).replace(u'_', u' '), QStringLiteral("shippingbox"), QStringLiteral("secondary")};
}

KanbanTaskDrawer::ChipStyle KanbanTaskDrawer::statusChipStyle(const QString& status)
{
    static const QHash<QString, std::pair<QString, QString>> styles{
        {QStringLiteral("in_progress"), {QStringLiteral("circle.dotted"), QStringLiteral("blue")}},
        {QStringLiteral("ready"), {QStringLiteral("circle"), QStringLiteral("indigo")}},
        {QStringLiteral("todo"), {QStringLiteral("tray"), QStringLiteral("gray")}},
        {QStringLiteral("blocked"), {QStringLiteral("exclamationmark.octagon"), QStringLiteral("red")}},
        {QStringLiteral("done"), {QStringLiteral("checkmark.circle.fill"), QStringLiteral("green")}},
        {QStringLiteral("cancelled"), {QStringLiteral("minus.circle"), QStringLiteral("secondary")}},
    };
    const auto found = styles.constFind(status);
    if (found == styles.constEnd())
        return {status, QStringLiteral("circle"), QStringLiteral("secondary")};
    return {status, found->first, found->second};
}

void KanbanTaskDrawer::applyChips(bool animateStatus)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const auto color = [&](const QString& name) {
        if (name == QLatin1String("teal"))
            return KavoSystemColors::teal(look);
        if (name == QLatin1String("purple"))
            return KavoSystemColors::purple(look);
        if (name == QLatin1String("blue"))
            return KavoSystemColors::blue(look);
        if (name == QLatin1String("indigo"))
            return KanbanPalette::indigo(look);
        if (name == QLatin1String("gray"))
            return KanbanPalette::gray(look);
        if (name == QLatin1String("red"))
            return KavoSystemColors::red(look);
        if (name == QLatin1String("green"))
            return KavoSystemColors::green(look);
        return theme.ink.secondary;
    };
    const std::optional<QString> kind = m_task.deliverableType();
    m_kind->setVisible(kind.has_value());
    if (kind) {
        const ChipStyle style = kindChipStyle(*kind);
        m_kind->setContent(style.symbol, style.label, color(style.colorName), 0.15, std::nullopt);
    }
    const ChipStyle status = statusChipStyle(m_task.status);
    // The drawer's status animation: the quick spring (its vivid form under vivid), or the short
    // fade under reduce motion or the calm level.
    std::optional<MotionAnimation> motion;
    if (animateStatus && m_status->isVisible())
        motion = MotionRule::animation(MotionSpring::snappy(), MotionSpring::snappyVivid());
    m_status->setContent(status.symbol, status.label, color(status.colorName), 0.2, motion);
}

void KanbanTaskDrawer::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QFont base = font();
    m_title->setFont(KavoFonts::withPixelSize(base, KavoFonts::kBodyPixelSize + 2, true));
    setTextColor(m_title, theme.ink.primary);
    QFont statusText = KavoFonts::caption(base);
    statusText.setWeight(QFont::Medium);
    m_status->setFonts(KavoFonts::caption(base, true), statusText);
    m_kind->setFonts(KavoFonts::caption2(base), KavoFonts::caption2(base));
    applyChips(false);
    m_gaveUp->setFont(KavoFonts::caption(base, true));
    setTextColor(m_gaveUp, KavoSystemColors::orange(look));
    m_reveal->setFont(KavoFonts::caption(base));
    setTextColor(m_reveal, KavoSystemColors::blue(look));
    m_parentsHeading->setFont(KavoFonts::withPixelSize(base, KavoFonts::kSubheadlinePixelSize, true));
    m_parents->setFont(KavoFonts::caption(KavoFonts::monospaced()));
    for (QLabel* label : {m_retry, m_details}) {
        label->setFont(KavoFonts::caption(base));
        setTextColor(label, theme.ink.secondary);
    }
    m_taskBody->setFont(KavoFonts::withPixelSize(base, KavoFonts::kBodyPixelSize));
    setTextColor(m_taskBody, theme.ink.primary);
    update();
}

void KanbanTaskDrawer::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    QPainter painter(this);
    painter.fillRect(rect(), theme.usesSurfaceTokens ? theme.surface.raised
                                                     : KavoSystemColors::windowBackground(ThemeLookup::currentAppearance()));
    // The hairline along the leading edge, with a soft shadow towards the board.
    for (int i = 1; i <= 4; ++i)
        painter.fillRect(QRect(-i, 0, 1, height()), QColor(0, 0, 0, 10 - 2 * i));
    painter.fillRect(QRect(0, 0, 1, height()), withAlpha(theme.ink.secondary, 0.2));
}
