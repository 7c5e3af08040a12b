#include "window/VaultWorkspaceBridge.h"

#include "activity/ActivityViewModel.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "platform/Notifications.h"
#include "vault/VaultEditorColumn.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/InboxActions.h"
#include "window/SidebarVaultNavigatorColumn.h"
#include "window/VaultWorkspaceReloadGate.h"
#include "window/sidebar/SidebarColumnView.h"

#include <QEvent>
#include <QMetaType>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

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

VaultLibraryService::Hooks vaultBridgeServiceHooks(const VaultWorkspaceBridge::Context& context,
                                                   VaultWorkspaceBridge* bridge)
{
    VaultLibraryService::Hooks hooks;
    hooks.reportFailure = context.showFailure;
    const QPointer<VaultWorkspaceBridge> guarded = bridge;
    hooks.reloadWorkspace = [guarded] {
        if (guarded)
            guarded->reloadSelectedProject();
    };
    return hooks;
}

} // namespace

VaultWorkspaceBridge::VaultWorkspaceBridge(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_service(m_context.endpoint, m_context.operations, vaultBridgeServiceHooks(m_context, this))
    , m_reloadGate(new VaultWorkspaceReloadGate(this))
{
    bindReloadGate();
    // A restore replaced the store: the status line told of work on the one that is gone
    // ("New note created"); the notes are read again meanwhile.
    Notifications::addObserver(KavoNotification::backendDataReplaced, this, [this](const Notification&) {
        if (m_context.session)
            m_context.session->setUploadStatus(std::nullopt);
    });
    if (m_context.appState)
        connect(m_context.appState, &AppState::vaultLibrarySearchPendingChanged, this,
                &VaultWorkspaceBridge::handleLibrarySearchPending);
}

VaultWorkspaceBridge::~VaultWorkspaceBridge()
{
    m_token.cancel();
}

std::optional<QUrl> VaultWorkspaceBridge::baseURL() const
{
    return m_context.endpoint ? baseURLOf(m_context.endpoint) : std::nullopt;
}

// MARK: reloads

void VaultWorkspaceBridge::reload(const QString& projectID)
{
    const std::optional<QUrl> url = baseURL();
    if (!url)
        return; // the running reload, if any, goes on
    m_reloadTask.start([this, url = *url, projectID](CancelToken token) {
        return m_service.reloadWorkspace(token, url, projectID);
    });
}

void VaultWorkspaceBridge::reloadSelectedProject()
{
    if (m_context.session)
        reload(m_context.session->selectedProjectID());
}

void VaultWorkspaceBridge::bindReloadGate()
{
    // Each appearance re-subscribes, so the gate never has two subscribers.
    m_reloadGate->bind([this](const std::optional<QJsonObject>& row) { handleReloadBatch(row); });
}

void VaultWorkspaceBridge::handleVaultWorkspaceShouldReload(const QVariantMap& userInfo)
{
    const QVariant row = userInfo.value(QStringLiteral("kavo.vaultCapture"));
    std::optional<QJsonObject> captureRow;
    if (row.typeId() == QMetaType::QJsonObject)
        captureRow = row.toJsonObject();
    else if (row.typeId() == QMetaType::QVariantMap)
        captureRow = QJsonObject::fromVariantMap(row.toMap());
    m_reloadGate->signalReload(captureRow);
}

void VaultWorkspaceBridge::handleReloadBatch(const std::optional<QJsonObject>& captureRow)
{
    const CaptureOperations& operations = *m_context.operations;
    if (captureRow && operations.upsertCaptureFromCreateRow && operations.upsertCaptureFromCreateRow(*captureRow))
        return;
    reloadSelectedProject();
}

void VaultWorkspaceBridge::handleLibrarySearchPending()
{
    AppState* state = m_context.appState;
    if (!state || !m_context.session)
        return;
    const std::optional<VaultLibrarySearchPending> pending = state->vaultLibrarySearchPending();
    if (!pending)
        return;
    const QString noteID = pending->noteID.trimmed();
    state->setVaultLibrarySearchPending(std::nullopt);
    if (noteID.isEmpty())
        return;
    m_context.session->setPendingLibrarySearchOpen(
        VaultWorkspaceSession::LibrarySearchOpen{noteID, pending->projectID.trimmed()});
    if (!m_context.isVaultInFront()) {
        m_context.bringVaultToFront();
        return;
    }
    if (m_context.backendIsReady())
        reloadSelectedProject();
}

// MARK: folders, projects and notes of the library

QCoro::Task<> VaultWorkspaceBridge::runChange(QCoro::Task<> change)
{
    try {
        co_await m_token.task(std::move(change));
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> VaultWorkspaceBridge::createVaultFolder(QString projectID, QString parentPath, QString name)
{
    return runChange(m_service.createFolder(m_token, projectID, parentPath, name));
}

QCoro::Task<> VaultWorkspaceBridge::moveVaultFolder(QString projectID, QString folderPath, QString newParentPath)
{
    return runChange(m_service.moveFolder(m_token, projectID, folderPath, newParentPath));
}

QCoro::Task<> VaultWorkspaceBridge::deleteVaultFolder(QString projectID, QString folderPath)
{
    return runChange(m_service.deleteFolder(m_token, projectID, folderPath));
}

QCoro::Task<> VaultWorkspaceBridge::deleteVaultProject(QString projectID)
{
    return runChange(m_service.deleteProject(m_token, projectID));
}

QCoro::Task<> VaultWorkspaceBridge::reorderVaultProjects(QStringList projectIDs)
{
    return runChange(m_service.reorderProjects(m_token, projectIDs));
}

QCoro::Task<bool> VaultWorkspaceBridge::saveVaultNote(ProactiveInboxItem item, QString title, QString body,
                                                      QStringList tags, std::optional<QStringList> attachmentRefs)
{
    CancelToken token = m_token;
    try {
        QCoro::Task<bool> saving = m_service.saveNote(token, item, title, body, tags, attachmentRefs);
        const bool saved = co_await token.task(std::move(saving));
        co_return saved;
    } catch (const TaskCancelled&) {
    }
    co_return false;
}

void VaultWorkspaceBridge::loadMoreCaptures()
{
    const std::optional<QUrl> url = baseURL();
    if (!url || !m_context.session)
        return;
    const QString projectID = m_context.session->selectedProjectID();
    m_loadMoreTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_loadMoreTasks.emplace_back().start([this, url = *url, projectID](CancelToken token) {
        return m_service.loadMoreCaptures(token, url, projectID);
    });
}

void VaultWorkspaceBridge::discussNote(const QString& noteID)
{
    if (m_context.session)
        m_context.session->setSelectedNoteID(noteID);
    if (m_context.showChatPane)
        m_context.showChatPane();
}

// MARK: the editor body and the navigator column

QWidget* VaultWorkspaceBridge::editorBody()
{
    if (m_editorBody)
        return m_editorBody;
    ActivityViewModel* activityModel = m_context.activity;
    const auto makeValues = [this] {
        VaultEditorColumn::Values values;
        values.session = m_context.session;
        QPointer<ActivityViewModel> activity = m_context.activity;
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
        values.projects = m_context.activity->captureProjects();
        values.backend = m_context.endpoint;
        values.onLoad = [this](const QString& projectID) { reload(projectID); };
        values.onDiscuss = [this](const ProactiveInboxItem& note) { discussNote(note.id); };
        values.onOpenChat = m_context.showChatPane;
        values.onMove = [this](const ProactiveInboxItem& note, const CaptureProject& project, const QString& folderPath) {
            m_context.inbox->moveNote(note, project, folderPath);
        };
        values.onUnfile = [this](const ProactiveInboxItem& note) { m_context.inbox->unfileNote(note); };
        values.deletedItems = m_context.activity->deletedVaultItems();
        values.onRestore = [this](const ProactiveInboxItem& note) { m_context.inbox->restoreNote(note); };
        values.onEditorFocusChange = [state = m_context.appState](bool focused) {
            if (state)
                state->vaultEditorFocused = focused;
        };
        return values;
    };
    auto* editor = new VaultEditorColumn(makeValues(), m_context.host);
    editor->setAccessibleName(tr("Vault editor focus section"));
    const auto refresh = [editor, makeValues] { editor->setValues(makeValues()); };
    connect(activityModel, &ActivityViewModel::projectWorkspaceItemsChanged, editor, refresh);
    connect(activityModel, &ActivityViewModel::captureProjectsChanged, editor, refresh);
    connect(activityModel, &ActivityViewModel::deletedVaultChanged, editor, refresh);
    m_editorBody = editor;
    // The navigator's actions are the window's own note, folder and project operations.
    const auto makeNavigatorValues = [this, editor] {
        VaultNavigatorColumn::Values values;
        values.session = m_context.session;
        ActivityViewModel* model = m_context.activity;
        QPointer<ActivityViewModel> activity = model;
        values.items = {[activity] { return activity ? activity->projectWorkspaceItems() : QList<ProactiveInboxItem>(); },
                        [](const QList<ProactiveInboxItem>&) {}};
        values.projects = model->captureProjects();
        values.isLoading = model->projectWorkspaceLoading();
        values.error = model->projectWorkspaceError();
        values.capturesHasMore = model->hasMoreWorkspaceCaptures(m_context.session->selectedProjectID());
        values.capturesLoadingMore = model->projectWorkspaceLoadingMore();
        values.capturesLoadMoreError = model->projectWorkspaceLoadMoreError();
        values.onLoadMore = [this] { loadMoreCaptures(); };
        values.backend = m_context.endpoint;
        values.onLoad = [this](const QString& projectID) { reload(projectID); };
        values.onDiscuss = [this](const ProactiveInboxItem& note) { discussNote(note.id); };
        values.onMove = [this](const ProactiveInboxItem& note, const CaptureProject& project, const QString& folderPath) {
            m_context.inbox->moveNote(note, project, folderPath);
        };
        values.onUnfile = [this](const ProactiveInboxItem& note) { m_context.inbox->unfileNote(note); };
        values.onArchive = [this](const ProactiveInboxItem& note) { m_context.inbox->archiveInboxItem(note); };
        values.onDelete = [this](const ProactiveInboxItem& note) { m_context.inbox->deleteNote(note); };
        values.onCreateProject = [this](const QString& name, const std::optional<ProactiveInboxItem>& note) {
            m_context.inbox->createInboxProject(name, note);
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
        values.deletedItems = model->deletedVaultItems();
        values.deletedLoading = model->deletedVaultLoading();
        values.deletedError = model->deletedVaultError();
        values.onLoadDeleted = [this] { m_context.inbox->showRecentlyDeleted(); };
        values.onRefusal = m_context.showFailure;
        values.onRestore = [this](const ProactiveInboxItem& note) { m_context.inbox->restoreNote(note); };
        values.onOpenedByKeys = [editor = QPointer<VaultEditorColumn>(editor)](const QString&) {
            if (editor)
                editor->takeKeys();
        };
        return values;
    };
    mountVaultNavigatorColumn(m_context.sidebar ? m_context.sidebar() : nullptr, activityModel, makeNavigatorValues);
    return editor;
}
