#include "chat/bubbles/VaultInfluenceCaptionView.h"

VaultInfluenceCaptionView::VaultInfluenceCaptionView(const QString& text, const std::optional<QString>& noteID,
                                                     const std::optional<QString>& projectID,
                                                     std::function<void(const QString& noteID, const std::optional<QString>& projectID)> onSearch,
                                                     QWidget* parent)
    : InfluenceCaptionRow(QStringLiteral("note.text"), text, parent)
    , m_noteID(noteID)
    , m_projectID(projectID)
    , m_onSearch(std::move(onSearch))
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
    if (noteID.isEmpty() || !m_onSearch)
        return;
    m_onSearch(noteID, m_projectID);
}
