#include "window/ContentView.h"

#include "activity/ActivityViewModel.h"
#include "app/AppState.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"
#include "vault/VaultEditorColumn.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ContentViewLog.h"
#include "window/InboxActions.h"
#include "window/SidebarVaultNavigatorColumn.h"
#include "window/VaultWorkspaceReloadGate.h"
#include "window/sidebar/SidebarColumnView.h"

#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QMetaType>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// The trimmed text; line breaks count as white space.
QString vaultTrimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

// MARK: vault hand-offs

void ContentView::handleVaultWorkspaceShouldReload(const QVariantMap& userInfo)
{
    const QVariant row = userInfo.value(QStringLiteral("kavo.vaultCapture"));
    std::optional<QJsonObject> captureRow;
    if (row.typeId() == QMetaType::QJsonObject)
        captureRow = row.toJsonObject();
    else if (row.typeId() == QMetaType::QVariantMap)
        captureRow = QJsonObject::fromVariantMap(row.toMap());
    m_vaultReloadGate->signalReload(captureRow);
}

void ContentView::handleVaultReloadBatch(const std::optional<QJsonObject>& captureRow)
{
    if (captureRow && m_captureOperations.upsertCaptureFromCreateRow
        && m_captureOperations.upsertCaptureFromCreateRow(*captureRow))
        return;
    reloadVaultWorkspace(m_vaultWorkspaceSession->selectedProjectID());
}

void ContentView::handleVaultLibrarySearchPending()
{
    if (!m_appState)
        return;
    const std::optional<VaultLibrarySearchPending> pending = m_appState->vaultLibrarySearchPending();
    if (!pending)
        return;
    const QString noteID = vaultTrimmed(pending->noteID);
    m_appState->setVaultLibrarySearchPending(std::nullopt);
    if (noteID.isEmpty())
        return;
    m_vaultWorkspaceSession->setPendingLibrarySearchOpen(
        VaultWorkspaceSession::LibrarySearchOpen{noteID, vaultTrimmed(pending->projectID)});
    if (workspaceMode() != MainWorkspaceMode::Vault) {
        setWorkspaceMode(MainWorkspaceMode::Vault);
        return;
    }
    if (backendIsReady())
        reloadVaultWorkspace(m_vaultWorkspaceSession->selectedProjectID());
}

// MARK: vault folders and projects

QCoro::Task<> ContentView::createVaultFolder(QString projectID, QString parentPath, QString name)
{
    const QString folderName = vaultTrimmed(name);
    if (folderName.isEmpty())
        co_return;
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL)
        co_return;
    const QUrl url = *baseURL;
    CancelToken token = m_viewToken;
    try {
        QCoro::Task<bool> creating = CaptureOperations::run(m_captureOperations.createVaultFolder, false, token, url,
                                                            backendAuthToken(), projectID, parentPath, folderName);
        const bool created = co_await token.task(std::move(creating));
        if (!created) {
            showInlineStatus(QStringLiteral("Could not create the folder."), TrustSeverity::warn);
            co_return;
        }
        reloadVaultWorkspace(m_vaultWorkspaceSession->selectedProjectID());
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::moveVaultFolder(QString projectID, QString folderPath, QString newParentPath)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL)
        co_return;
    const QUrl url = *baseURL;
    CancelToken token = m_viewToken;
    try {
        QCoro::Task<bool> moving = CaptureOperations::run(m_captureOperations.moveVaultFolder, false, token, url,
                                                          backendAuthToken(), projectID, folderPath, newParentPath);
        const bool moved = co_await token.task(std::move(moving));
        if (!moved)
            showInlineStatus(QStringLiteral("Could not move the folder."), TrustSeverity::warn);
        reloadVaultWorkspace(m_vaultWorkspaceSession->selectedProjectID());
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::deleteVaultFolder(QString projectID, QString folderPath)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL)
        co_return;
    const QUrl url = *baseURL;
    CancelToken token = m_viewToken;
    try {
        QCoro::Task<bool> deleting = CaptureOperations::run(m_captureOperations.deleteVaultFolder, false, token, url,
                                                            backendAuthToken(), projectID, folderPath);
        const bool deleted = co_await token.task(std::move(deleting));
        if (!deleted)
            showInlineStatus(QStringLiteral("Could not delete the folder."), TrustSeverity::warn);
        reloadVaultWorkspace(m_vaultWorkspaceSession->selectedProjectID());
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::deleteVaultProject(QString projectID)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL)
        co_return;
    const QUrl url = *baseURL;
    CancelToken token = m_viewToken;
    try {
        QCoro::Task<bool> deleting = CaptureOperations::run(m_captureOperations.deleteCaptureProject, false, token, url,
                                                            backendAuthToken(), projectID);
        const bool deleted = co_await token.task(std::move(deleting));
        if (!deleted)
            showInlineStatus(QStringLiteral("Could not delete the project."), TrustSeverity::warn);
        reloadVaultWorkspace(m_vaultWorkspaceSession->selectedProjectID());
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::reorderVaultProjects(QStringList projectIDs)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL)
        co_return;
    const QUrl url = *baseURL;
    CancelToken token = m_viewToken;
    try {
        QCoro::Task<bool> reordering = CaptureOperations::run(m_captureOperations.reorderCaptureProjects, false, token, url,
                                                              backendAuthToken(), projectIDs);
        const bool reordered = co_await token.task(std::move(reordering));
        if (reordered)
            co_return;
        showInlineStatus(QStringLiteral("Could not reorder projects."), TrustSeverity::warn);
        QCoro::Task<> fetching = m_activity->fetchCaptureProjects(token, url, backendAuthToken());
        co_await token.task(std::move(fetching));
    } catch (const TaskCancelled&) {
    }
}

// MARK: notes of the vault workspace

QCoro::Task<bool> ContentView::saveVaultNote(ProactiveInboxItem item, QString title, QString body, QStringList tags,
                                             std::optional<QStringList> attachmentRefs)
{
    const std::optional<QUrl> baseURL = backendBaseURL();
    if (!baseURL)
        co_return false;
    const QUrl url = *baseURL;
    CancelToken token = m_viewToken;
    try {
        QCoro::Task<bool> updating = CaptureOperations::run(m_captureOperations.updateCapture, false, token, url,
                                                            backendAuthToken(), item.id, title, body, tags, attachmentRefs);
        const bool updated = co_await token.task(std::move(updating));
        if (!updated) {
            qCCritical(lcContentView).noquote() << "Failed to update capture" << Log::privateValue(item.id);
            showInlineStatus(QStringLiteral("Could not save the note."), TrustSeverity::warn);
            co_return false;
        }
        QCoro::Task<> reloading = CaptureOperations::runVoid(m_captureOperations.fetchPatternWorkspace, token, url,
                                                            backendAuthToken(), QString(), QStringList());
        co_await token.task(std::move(reloading));
        co_return true;
    } catch (const TaskCancelled&) {
    }
    co_return false;
}

void ContentView::discussNoteInVaultChat(const QString& noteID)
{
    m_vaultWorkspaceSession->setSelectedNoteID(noteID);
    showVaultChatPane();
}

void ContentView::showVaultChatPane()
{
    setVaultRightPaneSelection(VaultRightPane::chat);
    UserDefaults::standard().setValue(QString::fromLatin1(vaultRightPaneVisibleKey), true);
}

QCoro::Task<> ContentView::runVaultWorkspaceReload(CancelToken token, QUrl baseURL, QString projectID)
{
    QCoro::Task<> projects = m_activity->fetchCaptureProjects(token, baseURL, backendAuthToken());
    co_await token.task(std::move(projects)); // a newer reload cancels this one here
    QStringList scoped;
    if (!projectID.isEmpty())
        scoped.append(projectID);
    QCoro::Task<> workspace = CaptureOperations::runVoid(m_captureOperations.fetchPatternWorkspace, token, baseURL,
                                                         backendAuthToken(), QString(), scoped);
    co_await token.task(std::move(workspace));
}

QCoro::Task<> ContentView::loadMoreVaultProjectCaptures(QUrl baseURL)
{
    CancelToken token = m_viewToken;
    try {
        QCoro::Task<> loading = CaptureOperations::runVoid(m_captureOperations.loadMoreWorkspaceCaptures, token, baseURL,
                                                           backendAuthToken(), m_vaultWorkspaceSession->selectedProjectID());
        co_await token.task(std::move(loading));
    } catch (const TaskCancelled&) {
    }
}

namespace {

// Builds the sidebar's vault column the first time its slot comes on screen, so a window that
// only restored the vault mode loads nothing for it until it is shown.
class VaultNavigatorSlotBuilder : public QObject
{
public:
    VaultNavigatorSlotBuilder(QWidget* slot, ActivityViewModel* activity,
                              std::function<VaultNavigatorColumn::Values()> makeValues)
        : QObject(slot), m_slot(slot), m_activity(activity), m_makeValues(std::move(makeValues))
    {
        slot->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_slot && event->type() == QEvent::Show && !m_built) {
            m_built = true;
            auto* column = new SidebarVaultNavigatorColumn(m_makeValues(), m_slot);
            m_slot->layout()->addWidget(column);
            m_slot->setFocusProxy(column);
            VaultNavigatorColumn* navigator = column->navigator();
            const std::function<VaultNavigatorColumn::Values()> makeValues = m_makeValues;
            const auto refresh = [navigator, makeValues] { navigator->setValues(makeValues()); };
            for (auto signal : {&ActivityViewModel::projectWorkspaceItemsChanged, &ActivityViewModel::captureProjectsChanged,
                                &ActivityViewModel::deletedVaultChanged, &ActivityViewModel::projectWorkspaceStateChanged})
                QObject::connect(m_activity, signal, navigator, refresh);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_slot;
    QPointer<ActivityViewModel> m_activity;
    std::function<VaultNavigatorColumn::Values()> m_makeValues;
    bool m_built = false;
};

void mountVaultNavigatorColumn(SidebarColumnView* sidebar, ActivityViewModel* activity,
                               const std::function<VaultNavigatorColumn::Values()>& makeValues)
{
    if (!sidebar || sidebar->column(SidebarColumnView::Column::vault))
        return;
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("SidebarVaultNavigatorSlot"));
    slot->setMinimumWidth(SidebarVaultNavigatorColumn::minimumColumnWidth);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    new VaultNavigatorSlotBuilder(slot, activity, makeValues);
    sidebar->setColumn(SidebarColumnView::Column::vault, slot);
}

} // namespace

QWidget* ContentView::vaultEditorBody()
{
    if (m_vaultEditorBody)
        return m_vaultEditorBody;
    const auto makeValues = [this] {
        VaultEditorColumn::Values values;
        values.session = m_vaultWorkspaceSession;
        QPointer<ActivityViewModel> activity = m_activity;
        // Saved notes go back into the activity lists one capture at a time.
        values.items = {[activity] { return activity ? activity->projectWorkspaceItems() : QList<ProactiveInboxItem>(); },
                        [activity](const QList<ProactiveInboxItem>& items) {
                            if (!activity)
                                return;
                            const QList<ProactiveInboxItem> current = activity->projectWorkspaceItems();
                            for (const ProactiveInboxItem& item : items) {
                                if (!current.contains(item))
                                    activity->applyCaptureToLists(item);
                            }
                        }};
        values.projects = m_activity->captureProjects();
        values.backend = m_endpoint;
        values.onLoad = [this](const QString& projectID) { reloadVaultWorkspace(projectID); };
        values.onDiscuss = [this](const ProactiveInboxItem& note) { discussNoteInVaultChat(note.id); };
        values.onOpenChat = [this] { showVaultChatPane(); };
        values.onMove = [this](const ProactiveInboxItem& note, const CaptureProject& project, const QString& folderPath) {
            m_inbox->moveNote(note, project, folderPath);
        };
        values.onUnfile = [this](const ProactiveInboxItem& note) { m_inbox->unfileNote(note); };
        values.deletedItems = m_activity->deletedVaultItems();
        values.onRestore = [this](const ProactiveInboxItem& note) { m_inbox->restoreNote(note); };
        values.onEditorFocusChange = [this](bool focused) {
            if (m_appState)
                m_appState->vaultEditorFocused = focused;
        };
        return values;
    };
    auto* editor = new VaultEditorColumn(makeValues(), this);
    editor->setAccessibleName(tr("Vault editor focus section"));
    const auto refresh = [editor, makeValues] { editor->setValues(makeValues()); };
    connect(m_activity, &ActivityViewModel::projectWorkspaceItemsChanged, editor, refresh);
    connect(m_activity, &ActivityViewModel::captureProjectsChanged, editor, refresh);
    connect(m_activity, &ActivityViewModel::deletedVaultChanged, editor, refresh);
    m_vaultEditorBody = editor;
    // The navigator's actions are the window's own note, folder and project operations.
    const auto makeNavigatorValues = [this] {
        VaultNavigatorColumn::Values values;
        values.session = m_vaultWorkspaceSession;
        QPointer<ActivityViewModel> activity = m_activity;
        values.items = {[activity] { return activity ? activity->projectWorkspaceItems() : QList<ProactiveInboxItem>(); },
                        [](const QList<ProactiveInboxItem>&) {}};
        values.projects = m_activity->captureProjects();
        values.isLoading = m_activity->projectWorkspaceLoading();
        values.error = m_activity->projectWorkspaceError();
        values.capturesHasMore = m_activity->hasMoreWorkspaceCaptures(m_vaultWorkspaceSession->selectedProjectID());
        values.capturesLoadingMore = m_activity->projectWorkspaceLoadingMore();
        values.capturesLoadMoreError = m_activity->projectWorkspaceLoadMoreError();
        values.onLoadMore = [this] {
            if (const std::optional<QUrl> baseURL = backendBaseURL())
                startWindowTask([this, url = *baseURL](CancelToken token) -> QCoro::Task<> {
                    QCoro::Task<> loading = loadMoreVaultProjectCaptures(url);
                    co_await token.task(std::move(loading));
                });
        };
        values.backend = m_endpoint;
        values.onLoad = [this](const QString& projectID) { reloadVaultWorkspace(projectID); };
        values.onDiscuss = [this](const ProactiveInboxItem& note) { discussNoteInVaultChat(note.id); };
        values.onMove = [this](const ProactiveInboxItem& note, const CaptureProject& project, const QString& folderPath) {
            m_inbox->moveNote(note, project, folderPath);
        };
        values.onUnfile = [this](const ProactiveInboxItem& note) { m_inbox->unfileNote(note); };
        values.onArchive = [this](const ProactiveInboxItem& note) { m_inbox->archiveInboxItem(note); };
        values.onDelete = [this](const ProactiveInboxItem& note) { m_inbox->deleteNote(note); };
        values.onCreateProject = [this](const QString& name, const std::optional<ProactiveInboxItem>& note) {
            m_inbox->createInboxProject(name, note);
        };
        values.onCreateVaultFolder = [this](const QString& projectID, const QString& parentPath, const QString& name) {
            return createVaultFolder(projectID, parentPath, name);
        };
        values.onMoveVaultFolder = [this](const QString& projectID, const QString& path, const QString& newParentPath) {
            return moveVaultFolder(projectID, path, newParentPath);
        };
        values.onDeleteVaultFolder = [this](const QString& projectID, const QString& path) {
            return deleteVaultFolder(projectID, path);
        };
        values.onDeleteVaultProject = [this](const QString& projectID) { return deleteVaultProject(projectID); };
        values.onReorderProjects = [this](const QStringList& projectIDs) { return reorderVaultProjects(projectIDs); };
        values.deletedItems = m_activity->deletedVaultItems();
        values.deletedLoading = m_activity->deletedVaultLoading();
        values.deletedError = m_activity->deletedVaultError();
        values.onLoadDeleted = [this] { m_inbox->showRecentlyDeleted(); };
        values.onRestore = [this](const ProactiveInboxItem& note) { m_inbox->restoreNote(note); };
        return values;
    };
    mountVaultNavigatorColumn(m_sidebarColumn, m_activity, makeNavigatorValues);
    return editor;
}
