#include "chat/bubbles/VaultCitationChipsView.h"

VaultCitationChip::VaultCitationChip(const VaultCitation& citation, QWidget* parent)
    //: Vault citation chip help; VO vault citation chip
    : CitationChip(citation.title, tr("Open note in Vault"), tr("Open note %1 in Vault").arg(citation.title), false,
                   parent)
    , m_citation(citation)
{
}

VaultCitationChipsView::VaultCitationChipsView(const QList<VaultCitation>& citations, Style style,
                                               std::function<void(const QString& noteID, const std::optional<QString>& projectID)> onSearch,
                                               QWidget* parent)
    : QWidget(parent), m_onSearch(std::move(onSearch))
{
    QList<QAbstractButton*> buttons;
    for (const VaultCitation& citation : citations) {
        auto* chip = new VaultCitationChip(citation, this);
        connect(chip, &QAbstractButton::clicked, this, [this, citation] { tap(citation); });
        m_chips.append(chip);
        buttons.append(chip);
    }
    CitationChipStrip::layOut(this, style == Style::sources ? tr("Notes") : QString(), buttons);
}

void VaultCitationChipsView::tap(const VaultCitation& citation)
{
    if (m_onTap) {
        m_onTap(citation);
        return;
    }
    if (!m_onSearch)
        return;
    std::optional<QString> projectID;
    if (!citation.projectID.isEmpty())
        projectID = citation.projectID;
    m_onSearch(citation.noteID, projectID);
}
