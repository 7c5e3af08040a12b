#include "kanban/KanbanCard.h"

#include "activity/SubagentIndicator.h"
#include "activity/SubagentTracker.h"
#include "app/ModalDialogs.h"
#include "chat/bubbles/WorkingGlint.h"
#include "design/AccessibleNameFallback.h"
#include "design/ColorAlpha.h"
#include "design/CompletionShrink.h"
#include "design/KeyboardFocusRing.h"
#include "platform/AccessibleRole.h"
#include "design/MenuOpenedByKey.h"
#include "design/MotionAnimation.h"
#include "design/MotionContextProvider.h"
#include "design/FailureShake.h"
#include "design/KavoFonts.h"
#include "design/KeptLabelText.h"
#include "design/LayoutHold.h"
#include "design/MotionRule.h"
#include "design/MotionSurfaceSwitch.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "kanban/KanbanCardFacePicture.h"
#include "kanban/KanbanCardLayout.h"
#include "kanban/KanbanPalette.h"
#include "kanban/KanbanScaleFadeEffect.h"
#include "kanban/KanbanRetryCountdown.h"
#include "kanban/KanbanViewModel.h"
#include "design/MenuStaysInWindow.h"
#include "design/PopupPlacement.h"
#include "design/WrappedTextLabel.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFont>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

constexpr int kKanbanCardIconSize = 12;

void setKanbanLabelText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
    label->setVisible(!text.isEmpty());
}

void setKanbanLabelText(WrappedTextLabel* label, const QString& text)
{
    if (label->wholeText() != text)
        label->setWholeText(text);
    label->setVisible(!text.isEmpty());
}

QString kanbanCapitalizedStatus(const QString& status)
{
    return status.isEmpty() ? status : status.left(1).toUpper() + status.mid(1);
}

} // namespace

KanbanCard::KanbanCard(KanbanViewModel* viewModel, QWidget* parent) : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("KanbanCard"));
    // Reached by the keys (a click opens the task, it takes no focus): Return or Space
    // opens the task as a click does, the menu key or Shift+F10 its menu, Move to among it.
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocusRing::attach(this, 6);
    // An item of its lane's list, named by its title; a screen reader's press opens it.
    AccessibleRole::showAs(this, QAccessible::ListItem, {}, [this] {
        if (onOpenDetail)
            onOpenDetail();
    });
    auto* outer = new KanbanCardLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_shakeLayer = new QWidget(this);
    outer->addWidget(m_shakeLayer);
    auto* shakeLayout = new KanbanCardLayout(m_shakeLayer);
    shakeLayout->setContentsMargins(0, 0, 0, 0);
    m_face = new KanbanCardFace(m_shakeLayer);
    shakeLayout->addWidget(m_face);

    auto* column = new KanbanCardLayout(m_face);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);

    m_headerRow = new QHBoxLayout;
    m_headerRow->setSpacing(6);
    m_handle = new QLabel(m_face);
    m_handle->setAccessibleName(tr("Drag handle"));
    m_handle->setCursor(Qt::OpenHandCursor);
    m_handle->installEventFilter(this);
    m_title = new WrappedTextLabel(m_face);
    m_title->setLineLimit(2);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Small: in the smallest window's lanes the title gives way, not the chips beside it.
    m_title->setMinimumWidth(12);
    m_actionsButton = new KanbanCardButton(m_face);
    m_actionsButton->setAutoRaise(true);
    m_actionsButton->setPopupMode(QToolButton::InstantPopup);
    m_actionsButton->setToolTip(tr("Task actions: details, block, cancel"));
    m_actionsButton->setAccessibleName(tr("Task actions"));
    m_actionsButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; } QToolButton::menu-indicator { image: none; width: 0; }"));
    m_actionsButton->setFixedSize(18, 18);
    // Its style sheet draws no focus.
    KeyboardFocusRing::attach(m_actionsButton, 5);
    m_actionsButton->installEventFilter(this);
    auto* actionsMenu = new QMenu(m_actionsButton);
    connect(actionsMenu, &QMenu::aboutToShow, this, [this, actionsMenu] {
        actionsMenu->clear();
        for (QMenu* old : actionsMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            old->deleteLater();
        fillMenu(actionsMenu, false);
    });
    m_actionsButton->setMenu(actionsMenu);
    MenuStaysInWindow::install(actionsMenu, m_actionsButton);
    m_coordinator = new KeptTextLabel(tr("Coordinator"), m_face, true);
    m_coordinator->setTextFormat(Qt::PlainText);
    m_priority = new KeptTextLabel(m_face, true);
    m_priority->setTextFormat(Qt::PlainText);
    m_headerRow->addWidget(m_handle, 0, Qt::AlignTop);
    m_headerRow->addWidget(m_title, 1);
    m_headerRow->addWidget(m_actionsButton, 0, Qt::AlignTop);
    m_headerRow->addWidget(m_coordinator, 0, Qt::AlignTop);
    m_headerRow->addWidget(m_priority, 0, Qt::AlignTop);
    column->addLayout(m_headerRow);

    m_retry = addLine(m_face);
    m_progress = addLine(m_face);
    m_gaveUp = addLine(m_face);
    m_gaveUp->setText(tr("Gave up"));
    m_gaveUp->setToolTip(tr("Task gave up after repeated failures"));
    m_gaveUp->setAccessibleName(tr("Task gave up after repeated failures"));
    m_reason = addLine(m_face);
    m_blockers = addLine(m_face);
    m_next = addLine(m_face);
    m_error = new WrappedTextLabel(m_face);
    m_error->setLineLimit(2);
    m_error->hide();
    for (QLabel* line : std::initializer_list<QLabel*>{m_retry, m_progress, m_gaveUp, m_reason, m_blockers, m_next, m_error})
        column->addWidget(line);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    m_assigneeIcon = new QLabel(m_face);
    m_assignee = new KeptTextLabel(m_face);
    m_assignee->setTextFormat(Qt::PlainText);
    m_specifier = new KeptTextLabel(m_face, true);
    m_specifier->setTextFormat(Qt::PlainText);
    m_specifier->setToolTip(tr("Intended assignee profile after triage"));
    m_restart = new KanbanCardButton(m_face);
    m_restart->setAutoRaise(true);
    m_restart->setFixedSize(18, 18);
    m_restart->setToolTip(tr("Restart task \u2014 move back to Ready and claim"));
    m_restart->setAccessibleName(tr("Restart task"));
    connect(m_restart, &QToolButton::clicked, this, [this] {
        const QString id = m_task.id;
        run([id](KanbanViewModel* model) {
            model->runDetached([model, id](CancelToken token) { return model->restartTask(token, id); });
        });
    });
    m_failureMark = new QLabel(m_face);
    m_parents = new QLabel(m_face);
    meta->addWidget(m_assigneeIcon);
    meta->addWidget(m_assignee);
    meta->addWidget(m_specifier);
    meta->addStretch(1);
    meta->addWidget(m_restart);
    meta->addWidget(m_failureMark);
    meta->addWidget(m_parents);
    column->addLayout(meta);

    m_tagRow = new QWidget(m_face);
    m_tagLayout = new QHBoxLayout(m_tagRow);
    m_tagLayout->setContentsMargins(0, 0, 0, 0);
    m_tagLayout->setSpacing(4);
    column->addWidget(m_tagRow);

    m_glint = new WorkingGlint(WorkingGlint::Style{6, QColor(), 0.32, 0.45, 1, 1.5, 0.34, 0.1}, m_face);

    if (m_viewModel) {
        for (auto signal : {&KanbanViewModel::runsChanged, &KanbanViewModel::cancellingTaskIDsChanged,
                            &KanbanViewModel::highlightCoordinatorBatchIDChanged})
            connect(m_viewModel, signal, this, &KanbanCard::refresh);
        connect(m_viewModel->retryCountdown(), &KanbanRetryCountdown::ticked, this, [this] {
            if (m_hasTask)
                showRetryLine();
        });
    }
    UserDefaults::standard().observe(MotionSurfaceSwitches::key(MotionSurfaceSwitch::SubagentIndicators), this,
                                     [this] { refresh(); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

QLabel* KanbanCard::addLine(QWidget* parent)
{
    auto* label = new KeptTextLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}

void KanbanCard::setTask(const KanbanTask& task)
{
    const bool first = !m_hasTask;
    if (!first && task == m_task)
        return;
    m_task = task;
    m_hasTask = true;
    const QString trigger = task.id + QLatin1Char('-') + QString::number(task.failureCount);
    // Graphics effects do not nest: the shake is made only when a failure count changes, and
    // not while the card shrinks as done or plays its arrival.
    if (!first && trigger != m_lastShakeTrigger && !m_shrink && !m_arriving) {
        if (!m_shake) {
            m_shake = new FailureShake(m_shakeLayer);
            m_shake->setTrigger(m_lastShakeTrigger);
        }
        m_shake->setTrigger(trigger);
    }
    m_lastShakeTrigger = trigger;
    rebuild();
}

void KanbanCard::setDragDisabled(bool disabled)
{
    m_dragDisabled = disabled;
    m_handle->setVisible(!disabled);
}

QWidget* KanbanCard::dragHandle() const
{
    return m_dragDisabled ? nullptr : m_handle;
}

void KanbanCard::setSubagentTracker(SubagentTracker* tracker)
{
    if (m_tracker == tracker)
        return;
    if (m_tracker)
        disconnect(m_tracker, nullptr, this, nullptr);
    m_tracker = tracker;
    if (m_tracker)
        connect(m_tracker, &SubagentTracker::activeChanged, this, &KanbanCard::refresh);
    refresh();
}

QString KanbanCard::titleText(const KanbanTask& task)
{
    return task.title.isEmpty() ? task.id : task.title;
}

bool KanbanCard::hasGivenUp(const QList<KanbanRun>& runs)
{
    return !runs.isEmpty() && runs.first().outcome == QLatin1String("gave_up");
}

const KanbanRun* KanbanCard::diagnosticsRun(const QList<KanbanRun>& runs)
{
    for (const KanbanRun& run : runs) {
        if (!run.reasonLabel().isEmpty() || !run.blockersText().isEmpty() || !run.nextAction.isEmpty()
            || !run.error.isEmpty())
            return &run;
    }
    return runs.isEmpty() ? nullptr : &runs.first();
}

QString KanbanCard::confirmTitle(CardConfirmAction action, const KanbanTask& task)
{
    const QString quoted = QStringLiteral("\u201c") + titleText(task) + QStringLiteral("\u201d?");
    return (action == CardConfirmAction::cancel ? QStringLiteral("Cancel ") : QStringLiteral("Remove ")) + quoted;
}

QString KanbanCard::confirmMessage(CardConfirmAction action)
{
    if (action == CardConfirmAction::cancel)
        return QStringLiteral("This stops the task on the board. Dependent tasks are cancelled too (same as Settings \u2192 drawer).");
    return QStringLiteral("This permanently deletes the task and its run history from the board.");
}

void KanbanCard::rebuild()
{
    ++m_rebuildCount;
    const LayoutHold faceHeld(m_face);
    m_title->setWholeText(titleText(m_task));
    setAccessibleName(titleText(m_task));
    m_priority->setText(QStringLiteral("P%1").arg(m_task.priority));
    const bool blocked = m_task.status == QLatin1String("blocked");
    const bool cancelled = m_task.status == QLatin1String("cancelled");
    m_restart->setVisible(cancelled);
    m_failureMark->setVisible(!cancelled && m_task.failureCount >= 1);
    m_failureMark->setToolTip(QStringLiteral("%1 failed attempt(s)").arg(m_task.failureCount));
    const QStringList parents = m_task.allParentIDs();
    m_parents->setVisible(!parents.isEmpty());
    m_parents->setToolTip(QStringLiteral("Has %1 parent(s)").arg(parents.size()));
    const std::optional<QString> specifier = m_task.specifierProfile();
    setKanbanLabelText(m_specifier, specifier ? QStringLiteral("\u2192 ") + *specifier : QString());
    m_assignee->setText(SubagentTracker::displayName(m_task.assignee, m_task.assigneeDisplay));
    showRetryLine();
    const bool tagsChanged = m_shownTags != m_task.tags;
    if (tagsChanged) {
        m_shownTags = m_task.tags;
        while (QLayoutItem* item = m_tagLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (qsizetype i = 0; i < qMin<qsizetype>(3, m_task.tags.size()); ++i) {
            auto* chip = new KeptTextLabel(m_task.tags.at(i), m_tagRow, true);
            chip->setTextFormat(Qt::PlainText);
            chip->setObjectName(QStringLiteral("KanbanCardTag"));
            m_tagLayout->addWidget(chip);
        }
        if (m_task.tags.size() > 3) {
            auto* more = new KeptTextLabel(QStringLiteral("+%1").arg(m_task.tags.size() - 3), m_tagRow);
            more->setTextFormat(Qt::PlainText);
            more->setObjectName(QStringLiteral("KanbanCardMoreTags"));
            m_tagLayout->addWidget(more);
        }
        m_tagLayout->addStretch(1);
    }
    m_tagRow->setVisible(!m_task.tags.isEmpty());
    setAccessibleDescriptionOnChange(this, heardDetails());
    updateShrink();
    m_glint->setActive(m_task.status == QLatin1String("in_progress"));
    Q_UNUSED(blocked);
    // Restyling sets style sheets, which repolish their labels: a batch of events that touches
    // most cards would pay for it on every card, so only what the styles read brings it on.
    if (tagsChanged || m_styledFor != styleInputs())
        restyle();
    // The run lines read the task's batch as well.
    m_runLinesShown.reset();
    refresh();
    faceTextsChanged();
}

QString KanbanCard::heardDetails() const
{
    // Focused, the card is heard by its name alone: what its face shows besides the title follows.
    QStringList details{m_priority->text()};
    for (const QLabel* label : {m_assignee, m_specifier})
        if (!label->text().isEmpty())
            details << label->text();
    details << m_task.tags.mid(0, 3);
    if (m_task.tags.size() > 3)
        details << QStringLiteral("+%1").arg(m_task.tags.size() - 3);
    return details.join(QStringLiteral(", "));
}

void KanbanCard::showRetryLine()
{
    const QString retry = m_task.retryCountdownText(m_viewModel ? m_viewModel->now() : QDateTime::currentDateTimeUtc())
                              .value_or(QString());
    if (retry == m_retry->text() && m_retry->isHidden() == retry.isEmpty())
        return;
    const LayoutHold faceHeld(m_face);
    setKanbanLabelText(m_retry, retry);
    m_retry->setAccessibleName(retry);
    faceTextsChanged();
}

void KanbanCard::faceTextsChanged()
{
    if (m_shrink)
        m_shrink->invalidateSource();
}

void KanbanCard::setArriving(bool arriving)
{
    m_arriving = arriving;
    updateShrink();
}

void KanbanCard::updateShrink()
{
    const bool done = m_task.status == QLatin1String("done");
    if (done && !m_arriving && !m_shrink) {
        if (m_shake) {
            m_shakeLayer->setGraphicsEffect(nullptr); // deletes it
            m_shake = nullptr;
        }
        m_shrink = new CompletionShrink(m_face);
        m_shrink->setSourcePainter([face = m_face](qreal ratio) { return KanbanCardFacePicture::paint(face, ratio); });
        m_shrink->setTriggered(true);
    } else if ((!done || m_arriving) && m_shrink) {
        m_face->setGraphicsEffect(nullptr);
        m_shrink = nullptr;
    }
}

void KanbanCard::refresh()
{
    if (!m_hasTask || !m_viewModel)
        return;
    // A batch refreshes most cards: their lines come and go, and the lane is laid out once.
    const LayoutHold faceHeld(m_face);
    const QString& id = m_task.id;
    const bool inProgress = m_task.status == QLatin1String("in_progress");
    const QString progress = inProgress ? m_viewModel->latestProgressByTask().value(id) : QString();
    // Every card refreshes when any task's runs change; eliding lays the text out, so it is
    // done again only for a new note or width.
    const int progressWidth = qMax(60, m_face->width() - 16);
    if (progress != m_progressNote || progressWidth != m_progressWidth || m_progress->font() != m_progressFont) {
        m_progressNote = progress;
        m_progressWidth = progressWidth;
        m_progressFont = m_progress->font();
        setKanbanLabelText(m_progress, progress.isEmpty() ? QString()
                                                           : m_progress->fontMetrics().elidedText(progress, Qt::ElideMiddle, progressWidth));
        m_progress->setToolTip(progress);
        faceTextsChanged();
    }

    // The lines below read the task's runs and the highlighted batch: a card whose runs list is
    // the very one it showed (lists are shared, not copied) has nothing to redo.
    const auto runs = m_viewModel->runsByTask().constFind(id);
    RunLines lines{runs != m_viewModel->runsByTask().cend() ? *runs : QList<KanbanRun>(), m_task.status,
                   m_viewModel->highlightCoordinatorBatchID()};
    if (!m_runLinesShown || !(*m_runLinesShown == lines)) {
        ++m_runLinesRefreshCount;
        showRunLines(lines);
        m_runLinesShown = std::move(lines);
        faceTextsChanged();
    }

    if (!m_tracker && !m_subagent && !m_confirmDialog)
        return;
    std::optional<SubagentTracker::ActiveSubagent> subagent;
    if (m_tracker && MotionSurfaceSwitches::isOn(MotionSurfaceSwitch::SubagentIndicators))
        subagent = m_tracker->subagentForKanbanTask(id);
    // The indicator comes and goes fading and scaling from half size about its centre; under
    // suppressed motion it only fades.
    const bool motionAllowed = !MotionContextProvider::shared().context().isSuppressed();
    const MotionAnimation indicatorMotion = MotionRule::animation(MotionSpring::smooth(), MotionSpring::smoothVivid());
    if (subagent) {
        const SubagentIndicator::Variant variant = SubagentIndicator::Variant::inlineDot(*subagent);
        if (!m_subagent) {
            delete m_leavingSubagent;
            m_subagent = new SubagentIndicator(variant, 10, false, m_face);
            m_subagent->setObjectName(QStringLiteral("KanbanCardSubagent"));
            m_headerRow->insertWidget(m_headerRow->indexOf(m_priority), m_subagent, 0, Qt::AlignVCenter);
            if (isVisible())
                KanbanScaleFadeEffect::play(m_subagent, indicatorMotion, motionAllowed, 0.5, true);
        } else {
            m_subagent->setVariant(variant);
        }
    } else if (m_subagent) {
        SubagentIndicator* leaving = m_subagent;
        m_subagent = nullptr;
        if (isVisible()) {
            delete m_leavingSubagent;
            m_leavingSubagent = leaving;
            const QPointer<SubagentIndicator> guarded(leaving);
            KanbanScaleFadeEffect::play(leaving, indicatorMotion, motionAllowed, 0.5, false, [guarded] { delete guarded.data(); });
        } else {
            delete leaving;
        }
    }
    // Subagent indicators animate on their own: a done card showing one paints from its widgets.
    if (m_shrink)
        m_shrink->setSourceCached(!m_subagent && !m_leavingSubagent);
    if (m_confirmDialog) {
        if (QAbstractButton* cancel = m_confirmDialog->findChild<QAbstractButton*>(QStringLiteral("KanbanConfirmCancelTask")))
            cancel->setEnabled(!m_viewModel->cancellingTaskIDs().contains(id));
    }
}

bool KanbanCard::RunLines::operator==(const RunLines& other) const
{
    return runs.constData() == other.runs.constData() && runs.size() == other.runs.size() && status == other.status
        && highlight == other.highlight;
}

void KanbanCard::showRunLines(const RunLines& lines)
{
    const bool blocked = lines.status == QLatin1String("blocked");
    m_gaveUp->setVisible(blocked && hasGivenUp(lines.runs));
    QString reason, blockers, next, error;
    if (blocked) {
        if (const KanbanRun* run = diagnosticsRun(lines.runs)) {
            reason = run->reasonLabel();
            const QString blockerText = run->blockersText();
            blockers = blockerText.isEmpty() ? QString() : QStringLiteral("Blockers: ") + blockerText;
            next = run->nextAction.isEmpty() ? QString() : QStringLiteral("Next: ") + run->nextAction;
            if (reason.isEmpty() && blockers.isEmpty() && next.isEmpty())
                error = run->error;
        }
    }
    setKanbanLabelText(m_reason, reason);
    setKanbanLabelText(m_blockers, blockers);
    setKanbanLabelText(m_next, next);
    setKanbanLabelText(m_error, error);

    const std::optional<QString> batch = m_task.councilBatchID() ? m_task.councilBatchID() : m_task.coordinatorBatchID();
    const bool coordinator = batch && !lines.highlight.isEmpty() && *batch == lines.highlight;
    m_coordinator->setVisible(coordinator);
    if (coordinator)
        m_coordinator->setToolTip(QStringLiteral("Active coordinator batch ") + *batch);
}

KanbanCard::StyleInputs KanbanCard::styleInputs() const
{
    return {m_task.priority, m_task.assignee == QLatin1String("triage"), devicePixelRatioF()};
}

void KanbanCard::restyle()
{
    m_styledFor = styleInputs();
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QFont base = font();
    const QColor secondary = theme.ink.secondary;
    const QColor tertiary = KanbanPalette::tertiary(secondary);
    m_handle->setPixmap(SymbolIcon::pixmap(QStringLiteral("line.3.horizontal"), tertiary, kKanbanCardIconSize, devicePixelRatioF()));
    QFont titleFont = KavoFonts::withPixelSize(base, KavoFonts::kSubheadlinePixelSize);
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    setTextColor(m_title, theme.ink.primary);
    m_actionsButton->setIcon(SymbolIcon::tinted(QStringLiteral("ellipsis.circle"), secondary));
    m_actionsButton->setIconSize(QSize(14, 14));
    const QColor teal = KavoSystemColors::teal(look);
    m_coordinator->setFont(KavoFonts::caption2(base));
    m_coordinator->setStyleSheet(KanbanPalette::chipStyleSheet(teal, withAlpha(teal, 0.18)));
    const QColor priority = KanbanPalette::priority(m_task.priority, look);
    QFont digits = KavoFonts::caption2(base);
    digits.setStyleHint(QFont::Monospace);
    m_priority->setFont(digits);
    m_priority->setStyleSheet(KanbanPalette::chipStyleSheet(priority, withAlpha(priority, 0.2)));
    const QFont caption = KavoFonts::caption(base);
    QFont mono = KavoFonts::monospaced();
    mono.setPointSizeF(caption.pointSizeF() > 0 ? caption.pointSizeF() : 9);
    const QColor orange = KavoSystemColors::orange(look);
    for (QLabel* label : std::initializer_list<QLabel*>{m_retry, m_error, m_assignee}) {
        label->setFont(caption);
        setTextColor(label, secondary);
    }
    m_progress->setFont(mono);
    setTextColor(m_progress, secondary);
    m_gaveUp->setFont(KavoFonts::caption(base, true));
    setTextColor(m_gaveUp, orange);
    m_reason->setFont(KavoFonts::caption(base, true));
    setTextColor(m_reason, orange);
    m_blockers->setFont(mono);
    setTextColor(m_blockers, KavoSystemColors::red(look));
    m_next->setFont(mono);
    setTextColor(m_next, secondary);
    const bool triage = m_task.assignee == QLatin1String("triage");
    const QColor purple = KavoSystemColors::purple(look);
    m_assigneeIcon->setPixmap(SymbolIcon::pixmap(triage ? QStringLiteral("tray.and.arrow.down") : QStringLiteral("person.crop.circle"),
                                                 triage ? purple : secondary, kKanbanCardIconSize, devicePixelRatioF()));
    m_specifier->setFont(KavoFonts::caption2(base));
    m_specifier->setStyleSheet(KanbanPalette::chipStyleSheet(purple, withAlpha(purple, 0.15), 4));
    m_restart->setIcon(SymbolIcon::tinted(QStringLiteral("arrow.clockwise.circle.fill"), orange));
    m_failureMark->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.circle.fill"), orange, kKanbanCardIconSize, devicePixelRatioF()));
    m_parents->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.triangle.merge"), secondary, kKanbanCardIconSize, devicePixelRatioF()));
    for (QLabel* tag : m_tagRow->findChildren<QLabel*>(QStringLiteral("KanbanCardTag"))) {
        tag->setFont(KavoFonts::caption2(base));
        tag->setStyleSheet(KanbanPalette::chipStyleSheet(theme.ink.primary, withAlpha(theme.accent.base, 0.15)));
    }
    for (QLabel* more : m_tagRow->findChildren<QLabel*>(QStringLiteral("KanbanCardMoreTags"))) {
        more->setFont(KavoFonts::caption2(base));
        setTextColor(more, secondary);
    }
    WorkingGlint::Style glint = m_glint->style();
    glint.strokeColor = theme.accent.base;
    m_glint->setStyle(glint);
    m_face->update();
    faceTextsChanged();
}

QMenu* KanbanCard::buildMenu(bool contextMenu, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    fillMenu(menu, contextMenu);
    return menu;
}

void KanbanCard::fillMenu(QMenu* menu, bool contextMenu)
{
    const QString status = m_task.status;
    const QString id = m_task.id;
    const bool finished = status == QLatin1String("done") || status == QLatin1String("cancelled");
    menu->addAction(tr("Show details\u2026"), this, [this] {
        if (onOpenDetail)
            onOpenDetail();
    });
    if (status == QLatin1String("blocked")) {
        QAction* unblock = menu->addAction(tr("Unblock"), this, [this, id] {
            run([id](KanbanViewModel* model) {
                model->runDetached([model, id](CancelToken token) { return model->unblockTask(token, id); });
            });
        });
        const bool gaveUp = m_viewModel && hasGivenUp(m_viewModel->runsByTask().value(id));
        unblock->setToolTip(gaveUp ? tr("Move back to Ready and retry") : tr("Move back to Ready"));
    }
    if (!finished) {
        menu->addSeparator();
        if (contextMenu) {
            QMenu* move = menu->addMenu(tr("Move to\u2026"));
            move->menuAction()->setObjectName(QStringLiteral("KanbanMoveMenu"));
            move->setAccessibleName(tr("Move task to another column"));
            static const QStringList kKanbanCardMoveTargets{"todo", "ready", "blocked"};
            for (const QString& target : kKanbanCardMoveTargets) {
                if (target == status)
                    continue;
                move->addAction(kanbanCapitalizedStatus(target), this, [this, id, target] {
                    run([id, target](KanbanViewModel* model) {
                        model->runDetached([model, id, target](CancelToken token) { return model->updateStatus(token, id, target); });
                    });
                });
            }
            QMenu* priority = menu->addMenu(tr("Change priority\u2026"));
            priority->setAccessibleName(tr("Change task priority"));
            for (int p = 1; p <= 9; ++p) {
                QAction* entry = priority->addAction(QStringLiteral("P%1").arg(p), this, [this, id, p] {
                    run([id, p](KanbanViewModel* model) {
                        const QJsonObject fields{{"priority", p}};
                        model->runDetached([model, id, fields](CancelToken token) { return model->patchTask(token, id, fields); });
                    });
                });
                entry->setEnabled(p != m_task.priority);
            }
            menu->addSeparator();
        }
        if (status != QLatin1String("blocked")) {
            menu->addAction(contextMenu ? tr("Block\u2026") : tr("Block"), this, [this, id] {
                run([id](KanbanViewModel* model) {
                    model->runDetached([model, id](CancelToken token) { return model->blockTask(token, id, QStringLiteral("manual")); });
                });
            });
        }
        QAction* cancel = menu->addAction(tr("Cancel task\u2026"), this, [this] { requestConfirm(CardConfirmAction::cancel); });
        cancel->setEnabled(!(m_viewModel && m_viewModel->cancellingTaskIDs().contains(id)));
    }
    if (status == QLatin1String("cancelled")) {
        QAction* restart = menu->addAction(tr("Restart"), this, [this, id] {
            run([id](KanbanViewModel* model) {
                model->runDetached([model, id](CancelToken token) { return model->restartTask(token, id); });
            });
        });
        restart->setToolTip(tr("Restart task \u2014 move back to Ready"));
    }
    if (finished) {
        menu->addSeparator();
        QAction* remove = menu->addAction(tr("Remove from board\u2026"), this, [this] { requestConfirm(CardConfirmAction::remove); });
        remove->setToolTip(tr("Permanently deletes this task from the board"));
    }
}

void KanbanCard::run(std::function<void(KanbanViewModel*)> action)
{
    if (m_viewModel)
        action(m_viewModel);
}

void KanbanCard::requestConfirm(CardConfirmAction action)
{
    // After the menu has closed.
    QTimer::singleShot(0, this, [this, action] {
        m_pendingConfirm = action;
        presentConfirm();
    });
}

void KanbanCard::presentConfirm()
{
    if (!m_pendingConfirm)
        return;
    if (m_confirmDialog)
        m_confirmDialog->deleteLater();
    const CardConfirmAction action = *m_pendingConfirm;
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("KanbanCardConfirm"));
    box->setIcon(QMessageBox::Warning);
    setPlainMessageBoxTexts(box, confirmTitle(action, m_task), confirmMessage(action));
    makeDialogModalOver(box, window());
    const QString id = m_task.id;
    QPushButton* confirm = nullptr;
    QPushButton* refuse = nullptr;
    if (action == CardConfirmAction::cancel) {
        confirm = box->addButton(tr("Cancel task"), QMessageBox::DestructiveRole);
        confirm->setObjectName(QStringLiteral("KanbanConfirmCancelTask"));
        confirm->setEnabled(!(m_viewModel && m_viewModel->cancellingTaskIDs().contains(id)));
        refuse = box->addButton(tr("Don\u2019t cancel"), QMessageBox::RejectRole);
    } else {
        confirm = box->addButton(tr("Remove permanently"), QMessageBox::DestructiveRole);
        confirm->setObjectName(QStringLiteral("KanbanConfirmRemove"));
        refuse = box->addButton(tr("Keep"), QMessageBox::RejectRole);
    }
    // Return and Escape leave the task as it is.
    box->setDefaultButton(refuse);
    box->setEscapeButton(refuse);
    connect(confirm, &QPushButton::clicked, this, [this, action, id] {
        run([action, id](KanbanViewModel* model) {
            if (action == CardConfirmAction::cancel)
                model->runDetached([model, id](CancelToken token) { return model->cancelTask(token, id); });
            else
                model->runDetached([model, id](CancelToken token) { return model->deleteTask(token, id); });
        });
    });
    connect(box, &QMessageBox::finished, this, [this] { m_pendingConfirm.reset(); });
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    m_confirmDialog = box;
    box->open();
}

void KanbanCard::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key asks at no point of the card: the menu opens under the control it was pressed on.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        openMenuByKeys();
        event->accept();
        return;
    }
    QMenu* menu = buildMenu(true, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(PopupPlacement::atPoint(this, event->globalPos(), menu->sizeHint()));
}

void KanbanCard::openMenuByKeys()
{
    QWidget* focused = QApplication::focusWidget();
    const QWidget* anchor = focused && (focused == this || isAncestorOf(focused)) ? focused : this;
    QMenu* menu = buildMenu(true, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(PopupPlacement::under(anchor, menu->sizeHint(), PopupAlignment::leading, 2));
    // Opened by the keys, it starts on its first entry, where the arrows and Return go on.
    MenuOpenedByKey::startOnFirstEntry(menu);
}

void KanbanCard::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (hasFocus() && event->modifiers() == Qt::NoModifier
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        if (onOpenDetail)
            onOpenDetail();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QByteArray KanbanCard::dragPayload() const
{
    return QJsonDocument(m_task.toJson()).toJson(QJsonDocument::Compact);
}

bool KanbanCard::eventFilter(QObject* watched, QEvent* event)
{
    // A shrunk card is drawn scaled from its picture: a repaint of the button's part alone would
    // land beside where the shrink draws it and leave its focus ring cut. The whole face is drawn.
    if (watched == m_actionsButton && m_shrink && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_shrink->invalidateSource();
        m_face->update();
    }
    if (watched == m_handle && !m_dragDisabled) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton)
                m_pressPosition = press->position().toPoint();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(event);
            if ((move->buttons() & Qt::LeftButton)
                && (move->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
                startDrag();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KanbanCard::startDrag()
{
    if (!m_viewModel)
        return;
    m_viewModel->beginDrag(m_task.id);
    auto* mime = new QMimeData;
    const QByteArray payload = dragPayload();
    if (payload.isEmpty()) {
        m_viewModel->endDrag();
    } else {
        mime->setData(QString::fromLatin1(kKanbanTaskMimeType), payload);
    }
    auto* drag = new QDrag(m_handle);
    drag->setMimeData(mime);
    drag->setPixmap(m_handle->grab());
    drag->exec(Qt::MoveAction);
}

QStringList KanbanCard::visibleTexts() const
{
    QStringList texts;
    for (QLabel* label : m_face->findChildren<QLabel*>()) {
        if (label->isVisibleTo(const_cast<KanbanCard*>(this)) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}
