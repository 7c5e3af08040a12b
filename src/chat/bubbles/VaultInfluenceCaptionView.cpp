#include "chat/bubbles/VaultInfluenceCaptionView.h"

#include "app/AppState.h"

VaultInfluenceCaptionView::VaultInfluenceCaptionView(const QString& text, const std::optional<QString>& noteID,
                                                     const std::optional<QString>& projectID, AppState* appState,
                                                     QWidget* parent)
    : InfluenceCaptionRow(QStringLiteral("note.text"), text, parent)
    , m_noteID(noteID)
    , m_projectID(projectID)
    , m_appState(appState)
{
    updateLink();
}

void VaultInfluenceCaptionView::setNoteID(const std::optional<QString>& noteID)
{
    m_noteID = noteID;
    updateLink();
}

QString VaultInfluenceCaptionView::trimmedNoteID() const
{
    return m_noteID.value_or(QString()).trimmed();
}

void VaultInfluenceCaptionView::updateLink()
{
    if (trimmedNoteID().isEmpty()) {
        //: VO vault influence caption non-link
        setLink(false, QString(), tr("Vault influence: %1").arg(captionText()));
        return;
    }
    //: Vault influence caption help
    const QString help = tr("Open Vault note");
    //: VO vault influence caption
    const QString label = tr("Vault influence: %1. Open note in Vault.").arg(captionText());
    setLink(true, help, label);
}

void VaultInfluenceCaptionView::activate()
{
    const QString noteID = trimmedNoteID();
    if (noteID.isEmpty() || !m_appState)
        return;
    m_appState->requestVaultLibrarySearch(noteID, m_projectID);
}
