#include "vault/VaultEditorColumn.h"

#include "app/BackendEndpointCalls.h"
#include "app/ModalDialogs.h"
#include "vault/VaultEditorNoteDetails.h"
#include "vault/VaultGraphSheet.h"
#include "vault/VaultGraphSheetModel.h"
#include "vault/VaultInsightsPanelModel.h"
#include "vault/VaultLinkSuggestionSheet.h"
#include "vault/VaultRelatedInspectorModel.h"
#include "vault/VaultRelatedInspectorReloadGate.h"
#include "vault/VaultWorkspaceSession.h"

#include <QTimer>

void VaultEditorColumn::wireGraphExtensions()
{
    m_vaultRelatedInspectorModel = new VaultRelatedInspectorModel(this);
    m_vaultGraphSheetModel = new VaultGraphSheetModel(this);
    m_vaultInsightsPanelModel = new VaultInsightsPanelModel(this);
    m_vaultRelatedInspectorModel->reloadGate()->setHandler(
        [this](CancelToken token, QString noteID) { return runRelatedInspectorReload(token, noteID); });
    // Each graph load of the open note's details reloads the inspector.
    connect(m_details.get(), &VaultEditorNoteDetails::graphLoaded, this,
            [this](const QString& noteID) { m_vaultRelatedInspectorModel->reloadGate()->requestReload(noteID); });
    wireRelatedInspector();
    if (VaultWorkspaceSession* session = m_values.session) {
        connect(session, &VaultWorkspaceSession::pendingPresentVaultGraphNoteIDChanged, this, [this] {
            if (m_values.session)
                presentGraphForNote(m_values.session->pendingPresentVaultGraphNoteID());
        });
    }
}

VaultGraphSheet* VaultEditorColumn::graphSheet() const
{
    return m_vaultGraphSheet;
}

VaultLinkSuggestionSheet* VaultEditorColumn::suggestionsSheet() const
{
    return m_vaultSuggestionsSheet;
}

void VaultEditorColumn::wireRelatedInspector()
{
    // The models read the endpoint's base URL at each request, so a new address needs nothing more.
    m_vaultRelatedInspectorModel->setBackend(m_values.backend);
    QPointer<VaultWorkspaceSession> session = m_values.session;
    m_vaultRelatedInspectorModel->setProjectIDProvider(
        [session] { return session ? session->selectedProjectID() : QString(); });
    m_vaultGraphSheetModel->setBackend(m_values.backend);
    m_vaultInsightsPanelModel->setBackend(m_values.backend);
}

void VaultEditorColumn::clearRelatedInspector(bool loading)
{
    m_vaultRelatedInspectorModel->clear(loading);
}

QCoro::Task<> VaultEditorColumn::runRelatedInspectorReload(CancelToken token, QString noteID)
{
    // A note left while its reload waited or ran is not reloaded further.
    if (idInView() != noteID)
        co_return;
    QCoro::Task<> suggestions = m_vaultRelatedInspectorModel->reloadSuggestions(token, noteID);
    co_await token.task(std::move(suggestions));
    if (idInView() != noteID)
        co_return;
    QCoro::Task<> topicMix = m_vaultRelatedInspectorModel->reloadTopicMix(token, noteID);
    co_await token.task(std::move(topicMix));
}

QString VaultEditorColumn::graphNoteTitle(const QString& noteID) const
{
    for (const ProactiveInboxItem& item : m_values.items.value()) {
        if (item.id == noteID)
            return item.content.trimmed();
    }
    return QString();
}

void VaultEditorColumn::presentGraphForNote(const std::optional<QString>& requestedNoteID)
{
    VaultWorkspaceSession* session = m_values.session;
    if (!requestedNoteID || !session)
        return;
    const QString noteID = *requestedNoteID;
    session->setPendingPresentVaultGraphNoteID(std::nullopt);
    bool revealed = false;
    for (const ProactiveInboxItem& item : m_values.items.value()) {
        if (item.id == noteID && item.itemType == QLatin1String("capture")) {
            session->revealNote(item);
            revealed = true;
            break;
        }
    }
    if (!revealed) {
        session->setSelectedNoteID(noteID);
        if (m_values.onLoad)
            m_values.onLoad(QString());
    }
    setShowVaultGraphSheet(true);
}

void VaultEditorColumn::setShowVaultGraphSheet(bool show)
{
    m_showVaultGraphSheet = show;
    if (!show) {
        if (m_vaultGraphSheet)
            m_vaultGraphSheet->close();
        return;
    }
    const std::optional<QString> noteID = effectiveNoteID();
    const QString projectID = m_values.session ? m_values.session->selectedProjectID() : QString();
    if (noteID)
        m_vaultGraphSheetModel->loadSubgraph(*noteID);
    m_vaultInsightsPanelModel->setScope(noteID, projectID);
    m_vaultInsightsPanelModel->selectMode(m_vaultInsightsPanelModel->mode());
    if (m_vaultGraphSheet) {
        m_vaultGraphSheet->raise();
        return;
    }
    VaultGraphSheet::Actions actions;
    actions.openNote = [this](const QString& id) { openNoteFromGraph(id); };
    actions.noteTitle = [this](const QString& id) { return graphNoteTitle(id); };
    actions.showSuggestions = [this] { setShowVaultSuggestionsSheet(true); };
    // A child of the column, so its actions never outlive it; still window-modal over the main window.
    auto* sheet = new VaultGraphSheet(m_vaultGraphSheetModel, m_vaultRelatedInspectorModel, m_vaultInsightsPanelModel,
                                      m_values.session, std::move(actions), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(sheet, window());
    connect(sheet, &QDialog::finished, this, [this] { m_showVaultGraphSheet = false; });
    m_vaultGraphSheet = sheet;
    sheet->open();
}

void VaultEditorColumn::setShowVaultSuggestionsSheet(bool show)
{
    m_showVaultSuggestionsSheet = show;
    if (!show) {
        if (m_vaultSuggestionsSheet)
            m_vaultSuggestionsSheet->close();
        return;
    }
    const std::optional<QString> noteID = effectiveNoteID();
    if (noteID)
        m_vaultGraphSheetModel->loadSuggestions(*noteID, m_values.session ? m_values.session->selectedProjectID() : QString());
    const QString title = noteID ? graphNoteTitle(*noteID) : QString();
    if (m_vaultSuggestionsSheet) {
        m_vaultSuggestionsSheet->setNoteTitle(title);
        m_vaultSuggestionsSheet->raise();
        return;
    }
    // Over the graph sheet when it is open, so that both stay window-modal.
    QWidget* over = m_vaultGraphSheet ? static_cast<QWidget*>(m_vaultGraphSheet.data()) : this;
    auto* sheet = new VaultLinkSuggestionSheet(
        m_vaultGraphSheetModel, title, [this](const QString& id) { openNoteFromGraph(id); }, over);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(sheet, over);
    connect(sheet, &QDialog::finished, this, [this] { m_showVaultSuggestionsSheet = false; });
    m_vaultSuggestionsSheet = sheet;
    sheet->open();
}

void VaultEditorColumn::openNoteFromGraph(const QString& noteID)
{
    if (VaultWorkspaceSession* session = m_values.session)
        session->setSelectedNoteID(noteID);
    setShowVaultSuggestionsSheet(false);
    setShowVaultGraphSheet(false);
    QTimer::singleShot(0, this, [this, noteID] { m_details->start(noteID); });
}
