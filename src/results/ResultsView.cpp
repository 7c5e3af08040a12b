#include "results/ResultsView.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/ModalDialogs.h"
#include "design/BusyBar.h"
#include "design/CanvasInspectorCover.h"
#include "design/ColorAlpha.h"
#include "design/ElidedLabel.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WorkspaceTopControlsClearance.h"
#include "platform/OwnedTask.h"
#include "results/ResultsEditorPane.h"
#include "results/ResultsHeaderControls.h"
#include "results/ResultsRenameProjectSheet.h"
#include "results/ResultsRenderView.h"
#include "results/ResultsRevisionNavigation.h"
#include "results/ResultsSession.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int kEmptyMessageMinimumWidth = 280;

const QColor kResultsColumnOrange(0xFF, 0x95, 0x00);

QString resultsColumnText(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("ResultsView", text, comment);
}

// Delete and rename runs belong to the session, so a column that goes away mid-request never
// cuts the session's work short; the column hears the outcome only while it exists.
class ResultsColumnSessionTask : public QObject
{
public:
    using QObject::QObject;
    OwnedTask task;
};

QLabel* resultsColumnCaption(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    return label;
}

} // namespace

ResultsView::ResultsView(ResultsSession* session, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent), m_session(session), m_backend(backend)
{
    setObjectName(QStringLiteral("ResultsView"));
    setMinimumWidth(320);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("ResultsViewHeader"));
    m_header->setAutoFillBackground(true);
    m_headerRow = new QHBoxLayout(m_header);
    m_headerRow->setContentsMargins(16, 10, 16, 10);
    m_headerRow->setSpacing(12);
    // The title gives way with "…" so the buttons beside it keep their whole width.
    m_title = new ElidedLabel(QString(), m_header);
    m_title->setTextFormat(Qt::PlainText);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_headerRow->addWidget(m_title, 1);
    m_navigation = new ResultsRevisionNavigation(session, backend, m_header);
    m_headerRow->addWidget(m_navigation);
    m_saving = new QWidget(m_header);
    m_saving->setObjectName(QStringLiteral("ResultsViewSaving"));
    auto* savingRow = new QHBoxLayout(m_saving);
    savingRow->setContentsMargins(0, 0, 0, 0);
    savingRow->setSpacing(6);
    auto* savingBar = makeBusyBar(m_saving);
    savingBar->setFixedWidth(40);
    savingRow->addWidget(savingBar);
    QLabel* savingText = resultsColumnCaption(m_saving);
    savingText->setWordWrap(false);
    savingText->setText(resultsColumnText("Saving\u2026"));
    savingRow->addWidget(savingText);
    m_headerRow->addWidget(m_saving);
    m_headerRow->addSpacing(8);
    m_editingControls = new ResultsEditingControls(m_header);
    connect(m_editingControls, &ResultsEditingControls::cancelRequested, this, &ResultsView::cancelEditing);
    connect(m_editingControls, &ResultsEditingControls::saveRequested, this, [this] { saveEdit(false); });
    m_headerRow->addWidget(m_editingControls);
    m_actions = new ResultsActionButtons(m_header);
    connect(m_actions, &ResultsActionButtons::editRequested, this, &ResultsView::beginEditing);
    connect(m_actions, &ResultsActionButtons::copyRequested, this, &ResultsView::copySource);
    connect(m_actions, &ResultsActionButtons::exportRequested, this, &ResultsView::exportCopy);
    connect(m_actions, &ResultsActionButtons::wordRequested, this, &ResultsView::exportWordDocument);
    connect(m_actions, &ResultsActionButtons::moreMenuAboutToShow, this, &ResultsView::fillMoreMenu);
    m_headerRow->addWidget(m_actions);
    column->addWidget(m_header);

    m_notice = resultsColumnCaption(this);
    m_notice->setObjectName(QStringLiteral("ResultsViewNotice"));
    m_notice->setContentsMargins(16, 6, 16, 6);
    m_notice->setAutoFillBackground(true);
    column->addWidget(m_notice);

    m_saveFailure = resultsColumnCaption(this);
    m_saveFailure->setObjectName(QStringLiteral("ResultsViewSaveFailure"));
    m_saveFailure->setContentsMargins(16, 6, 16, 6);
    m_saveFailure->setAutoFillBackground(true);
    column->addWidget(m_saveFailure);

    m_loadFailure = new QWidget(this);
    m_loadFailure->setObjectName(QStringLiteral("ResultsViewLoadFailure"));
    m_loadFailure->setAutoFillBackground(true);
    auto* loadRow = new QHBoxLayout(m_loadFailure);
    loadRow->setContentsMargins(16, 6, 16, 6);
    loadRow->setSpacing(8);
    m_loadFailureText = resultsColumnCaption(m_loadFailure);
    loadRow->addWidget(m_loadFailureText, 1);
    m_retry = new QPushButton(resultsColumnText("Retry"), m_loadFailure);
    QFont medium = m_retry->font();
    medium.setPointSizeF(medium.pointSizeF() * 0.85);
    medium.setWeight(QFont::Medium);
    m_retry->setFont(medium);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> project = projectInView(); project && m_session)
            m_session->openProject(*project, m_backend.data(), std::nullopt);
    });
    loadRow->addWidget(m_retry);
    column->addWidget(m_loadFailure);

    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("ResultsViewDivider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);

    auto* content = new QWidget(this);
    auto* stack = new QStackedLayout(content);
    m_render = new ResultsRenderView(content);
    m_render->setBackend(backend);
    stack->addWidget(m_render);
    m_empty = new QWidget(content);
    m_empty->setObjectName(QStringLiteral("ResultsViewEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyIcon);
    m_emptyMessage = new QLabel(m_empty);
    m_emptyMessage->setTextFormat(Qt::PlainText);
    m_emptyMessage->setWordWrap(true);
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setMinimumWidth(kEmptyMessageMinimumWidth);
    m_emptyMessage->setMaximumWidth(360);
    QSizePolicy emptyPolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    emptyPolicy.setHeightForWidth(true); // the wrapped words take the height their width needs
    m_emptyMessage->setSizePolicy(emptyPolicy);
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(m_emptyMessage);
    messageRow->addStretch(1);
    emptyColumn->addLayout(messageRow);
    auto* loading = makeBusyBar(m_empty);
    loading->setObjectName(QStringLiteral("ResultsViewLoading"));
    loading->setMaximumWidth(160);
    emptyColumn->addWidget(loading, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    stack->addWidget(m_empty);
    m_empty->installEventFilter(this);
    m_editor = new ResultsEditorPane(content);
    connect(m_editor, &ResultsEditorPane::draftEdited, this, &ResultsView::setEditDraft);
    connect(m_editor, &ResultsEditorPane::saveAnywayRequested, this, [this] { saveEdit(true); });
    stack->addWidget(m_editor);
    column->addWidget(content, 1);

    // Over the viewer while another revision loads.
    m_revisionLoading = new QWidget(content);
    m_revisionLoading->setObjectName(QStringLiteral("ResultsViewRevisionLoading"));
    m_revisionLoading->setAutoFillBackground(true);
    auto* loadingRow = new QHBoxLayout(m_revisionLoading);
    loadingRow->setContentsMargins(12, 12, 12, 12);
    auto* revisionBar = makeBusyBar(m_revisionLoading);
    revisionBar->setFixedWidth(80);
    loadingRow->addWidget(revisionBar);
    m_revisionLoading->hide();

    if (m_session)
        connect(m_session, &ResultsSession::sessionChanged, this, &ResultsView::refresh);
    ThemeLookup::bindTheme(this, [this, divider](const KavoTheme&) {
        applyTheme();
        applyTopClearance();
        setPaletteColor(divider, QPalette::Window, withAlpha(ThemeLookup::currentTheme().ink.secondary, 0.25));
    });
    refresh();
}

ResultsView::~ResultsView()
{
    if (m_renameSheet)
        delete m_renameSheet.data();
}

QMessageBox* ResultsView::openDialog() const
{
    return m_dialog.data();
}

ResultsRenameProjectSheet* ResultsView::renameSheet() const
{
    return m_renameSheet.data();
}

void ResultsView::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    setPaletteColor(this, QPalette::WindowText, theme.ink.primary);
    setPaletteColor(m_header, QPalette::Window, theme.surface.panel);
    setPaletteColor(m_title, QPalette::WindowText, theme.ink.primary);
    setPaletteColor(m_notice, QPalette::Window, withAlpha(theme.surface.panel, 0.7));
    setPaletteColor(m_notice, QPalette::WindowText, theme.ink.secondary);
    setPaletteColor(m_saveFailure, QPalette::Window, withAlpha(kResultsColumnOrange, 0.08));
    setPaletteColor(m_saveFailure, QPalette::WindowText, kResultsColumnOrange);
    setPaletteColor(m_loadFailure, QPalette::Window, withAlpha(kResultsColumnOrange, 0.08));
    setPaletteColor(m_loadFailureText, QPalette::WindowText, kResultsColumnOrange);
    setPaletteColor(m_emptyMessage, QPalette::WindowText, theme.ink.secondary);
    setPaletteColor(m_revisionLoading, QPalette::Window, withAlpha(theme.surface.panel, 0.85));
    m_emptyIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("square.stack.3d.up.slash"),
                                              withAlpha(theme.ink.secondary, 0.6), 40, devicePixelRatioF()));
}

std::optional<QString> ResultsView::projectInView() const
{
    if (!m_session)
        return std::nullopt;
    if (m_session->viewingProjectID())
        return m_session->viewingProjectID();
    return m_session->boundProjectID();
}

bool ResultsView::isBusy(bool sessionValue) const
{
    if (m_session && m_session->commitState() == ResultsCommitState::saving)
        return true;
    return sessionValue;
}

void ResultsView::showNotice(const QString& text)
{
    m_exportNotice = text;
    refresh();
    emit noticeChanged();
    QTimer::singleShot(kNoticeMs, this, [this, text] {
        if (m_exportNotice != text)
            return; // a newer notice keeps its own time
        m_exportNotice.reset();
        refresh();
        emit noticeChanged();
    });
}

void ResultsView::exitEditing()
{
    m_isEditing = false;
    m_editDraft.clear();
    m_editOriginal.clear();
    m_editBaseRevision.reset();
    m_supersededLatest.reset();
    refresh();
    emit editingChanged();
}

void ResultsView::runColumnTask(QObject* owner, std::function<QCoro::Task<>(CancelToken)> body)
{
    auto* run = new ResultsColumnSessionTask(owner);
    QPointer<ResultsColumnSessionTask> guard(run);
    // A run cancelled by its owner's end goes with the owner.
    run->task.start([guard, body = std::move(body)](CancelToken token) -> QCoro::Task<> {
        co_await body(token);
        if (guard)
            guard->deleteLater();
    });
}

void ResultsView::applyTopClearance()
{
    WorkspaceTopControlsClearance::apply(this, KavoLayoutEnvironment::layout(this), ThemeLookup::currentTheme());
}

bool ResultsView::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType())
        applyTopClearance();
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize)
        keepRowsClearOfInspector();
    return QWidget::event(event);
}

void ResultsView::keepRowsClearOfInspector()
{
    // A pane floating over the column's right part would hide the header's actions and the
    // banners' ends (Retry): they end where it begins, though never narrower than they need.
    if (!m_header || !m_notice || !m_saveFailure || !m_loadFailure || !m_navigation)
        return;
    const int covered = CanvasInspectorCover::coveredRight(m_header);
    for (QWidget* row : std::initializer_list<QWidget*>{m_header, m_notice, m_saveFailure, m_loadFailure}) {
        const QMargins margins = row->contentsMargins();
        // The header and the load banner pad in their layouts, the two lines in their own margins.
        const int base = row == m_header || row == m_loadFailure ? 0 : 16;
        const int natural = row->minimumSizeHint().width() - (margins.right() - base);
        const int extra = std::clamp(covered, 0, std::max(0, width() - natural));
        if (margins.right() != base + extra)
            row->setContentsMargins(margins.left(), margins.top(), base + extra, margins.bottom());
        // The pane floats over the column: the row asks it for no more room than without the pane.
        row->setMinimumWidth(extra > 0 ? natural : 0);
    }
    fitNavigation();
}

bool ResultsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_empty && (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize))
        keepEmptyStateClearOfInspector();
    return QWidget::eventFilter(watched, event);
}

void ResultsView::keepEmptyStateClearOfInspector()
{
    const int covered = CanvasInspectorCover::coveredRight(m_empty);
    if (m_empty->contentsMargins().right() != covered)
        m_empty->setContentsMargins(0, 0, covered, 0);
    // Beside a floating pane the words wrap in what is left rather than run under it.
    const QMargins inner = m_empty->layout()->contentsMargins();
    const int room = m_empty->width() - covered - inner.left() - inner.right();
    m_emptyMessage->setMinimumWidth(std::clamp(room, 1, kEmptyMessageMinimumWidth));
}

void ResultsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The layout is the window's: a view made before it joined the window read none.
    applyTopClearance();
    if (m_appeared)
        return;
    m_appeared = true;
    markSeenIfLatest();
}

void ResultsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitNavigation();
    placeRevisionLoadingOverlay();
}

void ResultsView::placeRevisionLoadingOverlay()
{
    const QSize size = m_revisionLoading->sizeHint();
    const QRect area = m_render->parentWidget()->rect();
    m_revisionLoading->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    m_revisionLoading->raise();
}

void ResultsView::fitNavigation()
{
    // The full "Revision N of M" when it fits beside the title, else "N/M".
    const QMargins margins = m_headerRow->contentsMargins();
    const int room = m_header->contentsRect().width() - margins.left() - margins.right()
        - m_title->fontMetrics().horizontalAdvance(m_title->text()) - 12;
    m_navigation->setCompact(m_navigation->fullWidthHint() > room);
}

void ResultsView::markSeenIfLatest()
{
    if (!m_session || !m_session->isViewingLatestRevision())
        return;
    if (const std::optional<QString> project = projectInView())
        m_session->markProjectSeen(*project);
}

void ResultsView::refresh()
{
    if (!m_session)
        return;
    const std::optional<DisplayWindowItem>& current = m_session->current();
    // Reactions to a changed document and title, after the first value.
    const std::optional<QString> projectID = current ? current->projectID : std::nullopt;
    if (m_hadCurrent != current.has_value() || m_lastProjectID != projectID) {
        const bool first = !m_appeared && !m_hadCurrent && !m_lastProjectID;
        m_hadCurrent = current.has_value();
        m_lastProjectID = projectID;
        if (!first)
            handleDocumentSwitch();
    }
    if (m_session->projectTitle() != m_lastProjectTitle) {
        m_lastProjectTitle = m_session->projectTitle();
        const QString title = m_lastProjectTitle.value_or(QString()).trimmed();
        // A refreshed title fills the open sheet only while the user has not typed there, so
        // what they typed is never replaced behind their back.
        if (m_renameSheet && m_renameSheet->isVisible() && !title.isEmpty() && !m_renameSheet->isDraftEdited()) {
            m_renameDraftTitle = title;
            m_renameSheet->setDraft(title);
        }
    }

    m_title->setText(current ? m_session->projectTitle().value_or(current->title) : resultsColumnText("Results"));
    // A title cut beside the actions reads whole in its help.
    m_title->setToolTip(current ? m_title->text() : QString());
    const bool offered = ResultsRevisionNavigation::isOffered(*m_session);
    m_navigation->setVisible(offered);
    m_saving->setVisible(!offered && current && m_session->commitState() == ResultsCommitState::saving);
    fitNavigation();
    m_notice->setText(m_exportNotice.value_or(QString()));
    m_notice->setVisible(m_exportNotice.has_value());
    const bool saveFailed = m_session->commitState() == ResultsCommitState::failed && m_session->commitError();
    m_saveFailure->setText(saveFailed ? *m_session->commitError() + resultsColumnText(" — use Export… to save a copy manually.")
                                      : QString());
    m_saveFailure->setVisible(saveFailed);
    const std::optional<QString>& loadError = m_session->projectLoad().projectLoadError();
    m_loadFailure->setVisible(loadError.has_value());
    m_loadFailureText->setText(loadError.value_or(QString()));
    m_retry->setVisible(projectInView().has_value());

    auto* stack = static_cast<QStackedLayout*>(m_render->parentWidget()->layout());
    refreshEditing();
    m_revisionLoading->setVisible(current && !m_isEditing && m_session->projectLoad().isLoadingRevision());
    if (m_revisionLoading->isVisible())
        placeRevisionLoadingOverlay();
    if (current && m_isEditing) {
        stack->setCurrentWidget(m_editor);
    } else if (current) {
        m_render->setItem(*current);
        stack->setCurrentWidget(m_render);
    } else {
        const bool loading = m_session->projectLoad().isLoadingProject() || m_session->projectLoad().isLoadingRevision();
        m_emptyIcon->setVisible(!loading);
        m_emptyMessage->setVisible(!loading);
        m_empty->findChild<QProgressBar*>(QStringLiteral("ResultsViewLoading"))->setVisible(loading);
        m_emptyMessage->setText(loadError
            ? resultsColumnText("This result couldn't be loaded.", "Results main column when project load failed")
            : resultsColumnText("Ask Kavo to build a page, chart, video, or report and it will appear here.",
                                "Results main column empty state"));
        stack->setCurrentWidget(m_empty);
    }
    if (m_renameSheet)
        m_renameSheet->refresh();
}

void ResultsView::handleDocumentSwitch()
{
    if (!m_isEditing)
        return;
    const bool changed = m_editDraft != m_editOriginal;
    exitEditing();
    if (changed)
        showNotice(resultsColumnText("Editing stopped — you switched documents. Unsaved changes were discarded."));
}

QMessageBox* ResultsView::confirmation(const QString& title, const QString& message, const QString& destructive)
{
    if (m_dialog)
        m_dialog->deleteLater();
    auto* box = new QMessageBox(this);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    setPlainMessageBoxTexts(box, title, message);
    QPushButton* confirm = box->addButton(destructive, QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("ResultsConfirmDestructive"));
    box->addButton(resultsColumnText("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(box, window());
    m_dialog = box;
    return box;
}

void ResultsView::requestDiscardConfirm()
{
    QMessageBox* box = confirmation(resultsColumnText("Discard your changes?"),
                                    resultsColumnText("Your edits to this document haven't been saved yet."),
                                    resultsColumnText("Discard changes"));
    box->button(QMessageBox::NoButton);
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::RejectRole)
            button->setText(resultsColumnText("Keep editing"));
    }
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            exitEditing();
    });
    box->open();
}

QString ResultsView::deleteRevisionMessage() const
{
    const QString title = m_session ? m_session->projectTitle().value_or(QString()) : QString();
    if (m_session && m_session->isViewingForeignProject() && !title.isEmpty())
        return resultsColumnText("This removes the revision from \u201C") + title
            + resultsColumnText("\u201D. This cannot be undone.");
    return resultsColumnText("This removes the revision from disk. This cannot be undone.");
}

QString ResultsView::deleteProjectMessage() const
{
    if (!m_session)
        return resultsColumnText("This removes the entire project from disk. This cannot be undone.");
    const QString title = m_session->projectTitle().value_or(QString());
    const std::optional<qint64>& count = m_session->revisionCount();
    if (m_session->isViewingForeignProject() && !title.isEmpty() && count)
        return resultsColumnText("This removes all %1 revisions in \u201C%2\u201D. This cannot be undone.")
            .arg(QString::number(*count), title);
    if (!count)
        return resultsColumnText("This removes the entire project from disk. This cannot be undone.");
    return resultsColumnText("This removes all %1 revisions in this project. This cannot be undone.")
        .arg(QString::number(*count));
}

void ResultsView::requestDeleteRevision()
{
    QMessageBox* box = confirmation(resultsColumnText("Permanently delete this revision?"), deleteRevisionMessage(),
                                    resultsColumnText("Permanently delete"));
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
        if (box->buttonRole(button) != QMessageBox::DestructiveRole || !m_session)
            return;
        auto* run = new ResultsColumnSessionTask(m_session);
        QPointer<ResultsView> self(this);
        QPointer<ResultsSession> session = m_session;
        BackendEndpointRef backend = m_backend;
        run->task.start([run, self, session, backend](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<bool> deleting = session->deleteCurrentRevision(token, backend.data());
            const bool deleted = co_await token.task(std::move(deleting));
            if (!deleted && self)
                self->showNotice(resultsColumnText("Couldn't delete revision."));
            run->deleteLater();
        });
    });
    box->open();
}

void ResultsView::requestDeleteProject()
{
    QMessageBox* box = confirmation(resultsColumnText("Permanently delete all revisions?"), deleteProjectMessage(),
                                    resultsColumnText("Delete all revisions"));
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
        if (box->buttonRole(button) != QMessageBox::DestructiveRole || !m_session)
            return;
        auto* run = new ResultsColumnSessionTask(m_session);
        QPointer<ResultsView> self(this);
        QPointer<ResultsSession> session = m_session;
        BackendEndpointRef backend = m_backend;
        run->task.start([run, self, session, backend](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<bool> deleting = session->deleteViewedProject(token, backend.data());
            const bool deleted = co_await token.task(std::move(deleting));
            if (!deleted && self)
                self->showNotice(resultsColumnText("Couldn't delete project."));
            run->deleteLater();
        });
    });
    box->open();
}

void ResultsView::beginRename()
{
    if (!m_session)
        return;
    m_session->clearRenameError();
    m_renameDraftTitle = m_session->projectTitle().value_or(m_session->current() ? m_session->current()->title : QString());
    if (!m_renameSheet) {
        m_renameSheet = new ResultsRenameProjectSheet(m_session, [this] {
            return isBusy(m_session && m_session->isRenamingProject());
        }, this);
        makeDialogModalOver(m_renameSheet, window());
        connect(m_renameSheet, &ResultsRenameProjectSheet::renameRequested, this, &ResultsView::renameViewedProject);
        connect(m_renameSheet, &ResultsRenameProjectSheet::cancelRequested, this, &ResultsView::closeRenameSheet);
    }
    m_renameSheet->setDraft(m_renameDraftTitle);
    m_renameSheet->open();
}

void ResultsView::closeRenameSheet()
{
    // However the sheet closes, the draft and the session's failure go with it.
    m_renameDraftTitle.clear();
    if (m_session)
        m_session->clearRenameError();
    if (m_renameSheet) {
        m_renameSheet->setDraft(QString());
        m_renameSheet->hide();
    }
}

void ResultsView::renameViewedProject()
{
    const std::optional<QString> project = projectInView();
    if (!project || !m_session || !m_renameSheet)
        return;
    m_renameDraftTitle = m_renameSheet->draft();
    auto* run = new ResultsColumnSessionTask(m_session);
    QPointer<ResultsView> self(this);
    QPointer<ResultsSession> session = m_session;
    BackendEndpointRef backend = m_backend;
    const QString projectID = *project;
    const QString draft = m_renameDraftTitle;
    run->task.start([run, self, session, backend, projectID, draft](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> renaming = session->renameProject(token, projectID, draft, backend.data());
        const bool renamed = co_await token.task(std::move(renaming));
        if (renamed && self)
            self->closeRenameSheet();
        run->deleteLater();
    });
}
