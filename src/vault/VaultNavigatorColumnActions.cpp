#include "vault/VaultNavigatorColumn.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/ModalDialogs.h"
#include "app/VaultWorkspaceReload.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "vault/VaultNewNoteBody.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultWorkspaceSession.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

KAVO_LOGGING_CATEGORY(lcVaultNavigator, "VaultNavigator")

namespace {

constexpr std::chrono::milliseconds vaultSearchDebounce{300};

// The status text of a refused new-note reply: the backend's error when it gave one.
QString newNoteReplyErrorText(const std::optional<QByteArray>& data, const QString& fallback)
{
    const QJsonObject object = QJsonDocument::fromJson(data.value_or(QByteArray())).object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString() && !error.toString().trimmed().isEmpty())
        return QCoreApplication::translate("VaultNavigatorColumn", "Could not create note: ") + error.toString();
    return fallback;
}

// The parent of a folder path ("" at the top level).
QString vaultParentFolderPath(const QString& path)
{
    const QString trimmed = trimmingFolderSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : trimmed.left(slash);
}

// A name sheet: title, an optional caption, one field and Cancel / Create.
QDialog* vaultNameSheet(QWidget* parent, const QString& title, const QString& caption, const QString& placeholder,
                        const QString& name, QLineEdit** fieldOut)
{
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(QStringLiteral("VaultNameSheet"));
    makeDialogModalOver(sheet, parent ? parent->window() : nullptr);
    sheet->setFixedWidth(320);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, sheet);
    heading->setTextFormat(Qt::PlainText);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    layout->addWidget(heading);
    if (!caption.isEmpty()) {
        auto* location = new QLabel(caption, sheet);
        location->setObjectName(QStringLiteral("VaultNameSheetCaption"));
        location->setTextFormat(Qt::PlainText);
        location->setWordWrap(true);
        layout->addWidget(location);
    }
    auto* field = new QLineEdit(name, sheet);
    field->setPlaceholderText(placeholder);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* cancel = buttons->addButton(QCoreApplication::translate("VaultNavigatorColumn", "Cancel"),
                                             QDialogButtonBox::RejectRole);
    cancel->setAutoDefault(false);
    QPushButton* create = buttons->addButton(QCoreApplication::translate("VaultNavigatorColumn", "Create"),
                                             QDialogButtonBox::AcceptRole);
    create->setDefault(true);
    create->setEnabled(!name.trimmed().isEmpty());
    QObject::connect(field, &QLineEdit::textChanged, create,
                     [create](const QString& text) { create->setEnabled(!text.trimmed().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, [sheet, field] {
        if (!field->text().trimmed().isEmpty())
            sheet->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    layout->addWidget(buttons);
    *fieldOut = field;
    return sheet;
}

} // namespace

// MARK: delete confirmations

void VaultNavigatorColumn::setVaultFolderDeleteContext(const std::optional<VaultFolderDeleteConfirmContext>& context)
{
    m_pending.folderDelete = context;
    if (context)
        presentFolderDeleteDialog();
}

void VaultNavigatorColumn::setVaultProjectDeleteContext(const std::optional<VaultProjectDeleteConfirmContext>& context)
{
    m_pending.projectDelete = context;
    if (context)
        presentProjectDeleteDialog();
}

void VaultNavigatorColumn::setPendingBulkDeleteNotes(const QList<ProactiveInboxItem>& notes)
{
    m_pending.bulkDelete = notes;
    if (!notes.isEmpty())
        presentBulkDeleteDialog();
}

namespace {

// A window-modal question with a destructive and a cancel button; `onAnswer` hears whether the
// destructive one was chosen (Escape counts as Cancel).
QMessageBox* vaultDeleteQuestion(QWidget* parent, const QString& title, const QString& message,
                                 const QString& destructive, const QString& cancel,
                                 std::function<void(bool confirmed)> onAnswer)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("VaultDeleteQuestion"));
    box->setIcon(QMessageBox::Warning);
    setPlainMessageBoxTexts(box, title, message);
    QPushButton* confirm = box->addButton(destructive, QMessageBox::DestructiveRole);
    QPushButton* dismiss = box->addButton(cancel, QMessageBox::RejectRole);
    box->setDefaultButton(dismiss);
    box->setEscapeButton(dismiss);
    makeDialogModalOver(box, parent ? parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, confirm, onAnswer = std::move(onAnswer)] {
        onAnswer(box->clickedButton() == confirm);
    });
    box->open();
    return box;
}

} // namespace

void VaultNavigatorColumn::presentFolderDeleteDialog()
{
    const VaultFolderDeleteConfirmContext context = *m_pending.folderDelete;
    m_presentedDialog = vaultDeleteQuestion(
        this,
        //: Vault: delete folder dialog title
        tr("Delete folder?"),
        //: Vault delete folder explanation
        tr("Folder “%1” will be removed. Notes inside move to the parent folder in this project.").arg(context.title),
        //: Confirm delete vault folder
        tr("Delete"),
        //: Cancel delete vault folder
        tr("Cancel"), [this, context](bool confirmed) {
            if (confirmed && m_pending.folderDelete == context)
                confirmFolderDelete(context);
            else if (m_pending.folderDelete == context)
                m_pending.folderDelete.reset();
        });
}

void VaultNavigatorColumn::presentProjectDeleteDialog()
{
    const VaultProjectDeleteConfirmContext context = *m_pending.projectDelete;
    m_presentedDialog = vaultDeleteQuestion(
        this,
        //: Vault: delete whole project dialog title
        tr("Delete project?"),
        //: Vault delete project explanation
        tr("Project “%1” will be removed. Its notes move to All Notes (not deleted). This cannot be undone.")
            .arg(context.title),
        //: Confirm delete vault project
        tr("Delete Project"),
        //: Cancel delete vault project
        tr("Cancel"), [this, context](bool confirmed) {
            if (confirmed && m_pending.projectDelete == context)
                confirmProjectDelete(context);
            else if (m_pending.projectDelete == context)
                m_pending.projectDelete.reset();
        });
}

void VaultNavigatorColumn::presentBulkDeleteDialog()
{
    const qsizetype count = m_pending.bulkDelete.size();
    const QString title = count == 1 ? tr("Delete this note?") : tr("Delete %1 notes?").arg(qint64(count));
    m_presentedDialog = vaultDeleteQuestion(this, title, tr("Deleted notes move to Recently Deleted."), tr("Delete"),
                                            tr("Cancel"), [this](bool confirmed) {
                                                if (confirmed)
                                                    confirmBulkDelete();
                                                else
                                                    m_pending.bulkDelete.clear();
                                            });
}

void VaultNavigatorColumn::confirmFolderDelete(const VaultFolderDeleteConfirmContext& context)
{
    if (session() && session()->selectedProjectID() == context.projectID) {
        const QString selected = trimmingFolderSlashes(session()->selectedVaultFolderPath());
        const QString target = trimmingFolderSlashes(context.folderPath);
        if (!target.isEmpty() && (selected == target || selected.startsWith(target + QLatin1Char('/'))))
            session()->setSelectedVaultFolderPath(vaultParentFolderPath(context.folderPath));
    }
    m_pending.folderDelete.reset();
    if (m_values.onDeleteVaultFolder)
        (void)m_values.onDeleteVaultFolder(context.projectID, context.folderPath);
}

void VaultNavigatorColumn::confirmProjectDelete(const VaultProjectDeleteConfirmContext& context)
{
    if (session() && session()->selectedProjectID() == context.projectID) {
        session()->setSelectedProjectID(QString());
        session()->setSelectedVaultFolderPath(QString());
        session()->setSelectedNoteID(std::nullopt);
    }
    m_pending.projectDelete.reset();
    if (m_values.onDeleteVaultProject)
        (void)m_values.onDeleteVaultProject(context.projectID);
}

void VaultNavigatorColumn::confirmBulkDelete()
{
    const QList<ProactiveInboxItem> notes = m_pending.bulkDelete;
    m_pending.bulkDelete.clear();
    for (const ProactiveInboxItem& note : notes) {
        if (m_values.onDelete)
            m_values.onDelete(note);
    }
    clearListSelection();
    refreshRowHighlights();
    updateBulkBar();
}

// MARK: New Project and New Folder sheets

QString VaultNavigatorColumn::newFolderLocationText() const
{
    if (!session())
        return tr("project");
    for (const CaptureProject& project : m_values.projects) {
        if (project.id != session()->newVaultFolderProjectID())
            continue;
        if (session()->newVaultFolderParentPath().isEmpty())
            return project.name;
        return project.name + QStringLiteral(" \u203A ") + session()->newVaultFolderParentPath();
    }
    return tr("project");
}

void VaultNavigatorColumn::presentNewProjectSheet()
{
    QLineEdit* field = nullptr;
    QDialog* sheet = vaultNameSheet(this, tr("New Project"), QString(), tr("Project name"), session()->newProjectName(),
                                    &field);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (session())
            session()->setNewProjectName(text);
    });
    connect(sheet, &QDialog::finished, this, [this, sheet](int result) {
        sheet->deleteLater();
        if (!session() || !session()->showNewProjectSheet())
            return;
        if (result == QDialog::Accepted) {
            createProjectFromSheet();
        } else {
            session()->setShowNewProjectSheet(false);
            session()->setNewProjectName(QString());
        }
    });
    m_presentedDialog = sheet;
    sheet->open();
}

void VaultNavigatorColumn::presentNewFolderSheet()
{
    restoreFolderSheetDraft();
    QLineEdit* field = nullptr;
    QDialog* sheet = vaultNameSheet(this, tr("New Folder"), tr("Inside ") + newFolderLocationText(), tr("Folder name"),
                                    session()->newVaultFolderName(), &field);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (session())
            session()->setNewVaultFolderName(text);
    });
    connect(sheet, &QDialog::finished, this, [this, sheet](int result) {
        sheet->deleteLater();
        if (!session() || !session()->showNewVaultFolderSheet())
            return;
        if (result == QDialog::Accepted) {
            createFolderFromSheet();
        } else {
            m_pending.folderSheet.reset();
            session()->setShowNewVaultFolderSheet(false);
            session()->setNewVaultFolderName(QString());
        }
    });
    m_presentedDialog = sheet;
    sheet->open();
}

bool VaultNavigatorColumn::folderSheetDraftWasCreated(const VaultFolderSheetDraft& draft) const
{
    const QString parent = trimmingFolderSlashes(draft.parentPath);
    const QString name = draft.name.trimmed();
    const QString path = parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
    for (const CaptureProject& project : m_values.projects) {
        if (project.id == draft.projectID)
            return project.vaultFolderPathsWithAncestors().contains(trimmingFolderSlashes(path));
    }
    return false;
}

void VaultNavigatorColumn::restoreFolderSheetDraft()
{
    if (!m_pending.folderSheet || !session())
        return;
    if (folderSheetDraftWasCreated(*m_pending.folderSheet)) {
        m_pending.folderSheet.reset();
        return;
    }
    if (m_pending.folderSheet->projectID == session()->newVaultFolderProjectID()
        && m_pending.folderSheet->parentPath == session()->newVaultFolderParentPath()
        && session()->newVaultFolderName().isEmpty())
        session()->setNewVaultFolderName(m_pending.folderSheet->name);
}

void VaultNavigatorColumn::createProjectFromSheet()
{
    if (!session() || session()->newProjectName().trimmed().isEmpty())
        return;
    const QString name = session()->newProjectName();
    if (m_values.onCreateProject)
        m_values.onCreateProject(name, std::nullopt);
    session()->setShowNewProjectSheet(false);
    session()->setNewProjectName(QString());
}

void VaultNavigatorColumn::createFolderFromSheet()
{
    if (!session() || session()->newVaultFolderName().trimmed().isEmpty())
        return;
    const QString name = session()->newVaultFolderName();
    const QString projectID = session()->newVaultFolderProjectID();
    const QString parentPath = session()->newVaultFolderParentPath();
    // Kept until the folder exists, so a failed creation does not lose what was typed.
    m_pending.folderSheet = VaultFolderSheetDraft{projectID, parentPath, name};
    session()->setShowNewVaultFolderSheet(false);
    session()->setNewVaultFolderName(QString());
    if (m_values.onCreateVaultFolder)
        (void)m_values.onCreateVaultFolder(projectID, parentPath, name);
}

// MARK: New note

void VaultNavigatorColumn::createNewNote()
{
    if (!session() || session()->showingRecentlyDeleted())
        return;
    // From the press on, the keys pass controls on their way to the new note's title field: a
    // screen reader hears only where they end (and again once the note comes, should it be slow).
    AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
    m_detachedTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_detachedTasks.emplace_back().start([this](CancelToken token) { return runNewNote(token); });
}

QCoro::Task<> VaultNavigatorColumn::runNewNote(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_values.backend.data());
    if (!connection) {
        // No note opens (nothing could keep it): the keys stay where they are, and the user hears why.
        if (m_values.onRefusal)
            m_values.onRefusal(tr("Could not create note: ") + backendNotReadyText());
        co_return;
    }
    const std::optional<QUrl> url = backendURL(QStringLiteral("captures"), connection->baseURL);
    if (!url)
        co_return;
    const QJsonObject body = vaultNewNoteBody(QStringLiteral("Untitled"), QStringLiteral("Untitled"), {},
                                              session()->selectedProjectID(), session()->selectedVaultFolderPath().trimmed());
    BackendRequest request = makeBackendRequest(*connection, *url, "POST");
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!session())
        co_return;
    if (!reply.status) {
        openUnstoredNewNote(tr("Could not create note: ") + reply.error.value_or(tr("The request failed.")));
        co_return;
    }
    if (!reply.isSuccess()) {
        const QString fallback = tr("Could not create note (%1).").arg(*reply.status);
        openUnstoredNewNote(newNoteReplyErrorText(reply.data, fallback));
        co_return;
    }
    const QJsonValue capture = reply.jsonObject().value(QStringLiteral("capture"));
    std::optional<QJsonObject> captureObject;
    std::optional<QString> noteID;
    if (capture.isObject()) {
        captureObject = capture.toObject();
        const QJsonValue id = captureObject->value(QStringLiteral("id"));
        if (id.isString())
            noteID = id.toString();
    }
    finishNewNote(noteID, captureObject);
}

void VaultNavigatorColumn::openUnstoredNewNote(const QString& failure)
{
    // The note opens all the same: what is typed into it is kept as in a note whose save failed,
    // and the editor stores it once the backend takes it.
    const ProactiveInboxItem note =
        vaultLocalNewNote(QStringLiteral("Untitled"), session()->selectedProjectID(), session()->selectedVaultFolderPath().trimmed());
    QList<ProactiveInboxItem> items = m_values.items.value();
    items.append(note);
    AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
    m_values.items.setValue(items);
    session()->newNoteAwaitingTitle = note.id;
    session()->setSelectedNoteID(note.id);
    session()->setUploadStatus(failure);
}

void VaultNavigatorColumn::finishNewNote(const std::optional<QString>& noteID, const std::optional<QJsonObject>& capture)
{
    // The open note gives way to the new one, whose title field then claims the keys.
    AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
    session()->newNoteAwaitingTitle = noteID;
    session()->setSelectedNoteID(noteID);
    session()->setUploadStatus(tr("New note created"));
    if (capture)
        postVaultWorkspaceShouldReload(capture);
    else if (m_values.onLoad)
        m_values.onLoad(session()->selectedProjectID());
}

// MARK: server search

bool VaultNavigatorColumn::vaultSearchSemanticEnabled() const
{
    return UserDefaults::standard().value(QString::fromLatin1(searchSemanticKey), true).toBool();
}

void VaultNavigatorColumn::setVaultSearchSemanticEnabled(bool enabled)
{
    if (enabled == vaultSearchSemanticEnabled())
        return;
    UserDefaults::standard().setValue(QString::fromLatin1(searchSemanticKey), enabled);
    if (m_semanticSwitch->isChecked() != enabled)
        m_semanticSwitch->setChecked(enabled);
    scheduleServerSearch();
}

void VaultNavigatorColumn::resetServerSearch()
{
    m_serverSearch.reset();
}

void VaultNavigatorColumn::scheduleServerSearch()
{
    m_serverSearch.pending().cancel();
    const QString query = session() ? session()->searchText().trimmed() : QString();
    if (!session() || session()->showingRecentlyDeleted() || query.isEmpty()) {
        resetServerSearch();
        updateBody();
        return;
    }
    m_serverSearch.begin();
    const bool semantic = vaultSearchSemanticEnabled();
    m_serverSearch.pending().start([this, query, semantic](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(vaultSearchDebounce);
        QCoro::Task<> searching = runVaultServerSearch(token, query, semantic);
        co_await token.task(std::move(searching));
    });
    updateBody();
}

QCoro::Task<> VaultNavigatorColumn::runVaultServerSearch(CancelToken token, QString query, bool semantic)
{
    const quint64 generation = m_serverSearch.nextGeneration();
    const QString scope = session()->selectedProjectID();
    const std::optional<BackendConnection> connection = connectionNow(m_values.backend.data());
    if (!connection) {
        //: Vault search backend missing
        m_serverSearch.fail(tr("Search unavailable — backend not connected."));
        updateBody();
        co_return;
    }
    QueryItems items{{QStringLiteral("q"), query},
                     {QStringLiteral("limit_notes"), QStringLiteral("40")},
                     {QStringLiteral("hits_per_note"), QStringLiteral("3")}};
    if (!scope.isEmpty())
        items.append({QStringLiteral("project_id"), scope});
    items.append({QStringLiteral("semantic"), semantic ? QStringLiteral("true") : QStringLiteral("false")});
    const std::optional<QUrl> base = backendURL(QStringLiteral("vault/search"), connection->baseURL);
    if (!base) {
        //: Vault search URL error
        m_serverSearch.fail(tr("Search failed."));
        updateBody();
        co_return;
    }
    const BackendRequest request = makeBackendRequest(*connection, withQueryItems(*base, items), "GET");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    // A newer search or a reset supersedes this one: it writes nothing, not even an error.
    if (!m_serverSearch.isNewest(generation))
        co_return;
    m_serverSearch.settle();
    std::optional<QJsonObject> object;
    if (!reply.status || !reply.isSuccess()) {
        if (reply.status || reply.sent)
            qCCritical(lcVaultNavigator, "runVaultServerSearch HTTP %d", reply.status.value_or(0));
    } else if (const std::optional<QJsonValue> json = reply.json(); !json || !json->isObject()) {
        qCCritical(lcVaultNavigator, "runVaultServerSearch JSON parse failed");
    } else if (const QJsonValue ok = json->toObject().value(QStringLiteral("ok")); ok.isBool() && !ok.toBool()) {
        qCCritical(lcVaultNavigator, "runVaultServerSearch backend ok=false");
    } else {
        object = json->toObject();
    }
    if (!object) {
        //: Vault search network error
        m_serverSearch.failReply(tr("Search failed. Try again."));
        updateBody();
        co_return;
    }
    if (session()->searchText().trimmed() != query || session()->selectedProjectID() != scope
        || session()->showingRecentlyDeleted()) {
        updateBody();
        co_return;
    }
    m_serverSearch.apply(*object);
    updateBody();
}

QList<VaultRemoteSearchNoteGroup> VaultNavigatorColumn::searchResultGroups() const
{
    return m_serverSearch.groups();
}

QString VaultNavigatorColumn::searchHeaderText() const
{
    return searchHeaderText(m_serverSearch, session() && session()->selectedProjectID().isEmpty());
}

QString VaultNavigatorColumn::searchHeaderText(const VaultNavigatorServerSearch& search, bool allNotes)
{
    // The counts keep the words as written, also for one.
    const qint64 total = search.totalIndexed();
    if (search.searchedAll() && total > 0) {
        if (allNotes)
            //: Vault search honest scope
            return tr("Searching all %1 notes").arg(total);
        //: Vault search project scope
        return tr("Searching %1 notes in this project").arg(total);
    }
    if (search.loading())
        return QString();
    //: Vault search match count
    return tr("%1 matches").arg(qint64(search.groups().size()));
}

void VaultNavigatorColumn::openSearchHit(const QString& noteID)
{
    if (!session())
        return;
    selectSingleNote(noteID);
    for (const ProactiveInboxItem& note : vaultVisibleNotes(m_values.items.value())) {
        if (note.id == noteID) {
            session()->revealNote(note);
            return;
        }
    }
    const QList<ProactiveInboxItem> items = m_values.items.value();
    for (const ProactiveInboxItem& item : items) {
        if (item.id == noteID && item.itemType == QLatin1String("capture") && item.status == QLatin1String("archived")) {
            selectSingleNote(std::nullopt);
            session()->setSelectedNoteID(std::nullopt);
            //: Vault search hit archived note
            session()->setUploadStatus(tr("That note is archived — open On my mind → Archived."));
            return;
        }
    }
    session()->setSelectedNoteID(noteID);
    if (m_values.onLoad)
        m_values.onLoad(QString());
}
