#pragma once

#include "chat/bubbles/CitationChip.h"
#include "chat/bubbles/VaultCitations.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// One cited note as a small capsule button.
class VaultCitationChip : public CitationChip
{
    Q_OBJECT
public:
    explicit VaultCitationChip(const VaultCitation& citation, QWidget* parent = nullptr);

    const VaultCitation& citation() const { return m_citation; }

private:
    VaultCitation m_citation;
};

// The vault notes an answer cites as a row of chips (under a "Notes" heading in the sources
// style); a tap opens the note in the vault workspace through `onSearch` (a Vault library search
// from the note). Nothing shows without citations.
class VaultCitationChipsView : public QWidget
{
    Q_OBJECT
public:
    enum class Style { compact, sources };

    VaultCitationChipsView(const QList<VaultCitation>& citations, Style style,
                           std::function<void(const QString& noteID, const std::optional<QString>& projectID)> onSearch, QWidget* parent = nullptr);

    // Replaces the default tap action.
    void setOnTap(std::function<void(const VaultCitation&)> onTap) { m_onTap = std::move(onTap); }
    const QList<VaultCitationChip*>& chips() const { return m_chips; }

private:
    void tap(const VaultCitation& citation);

    std::function<void(const QString& noteID, const std::optional<QString>& projectID)> m_onSearch;
    std::function<void(const VaultCitation&)> m_onTap;
    QList<VaultCitationChip*> m_chips;
};
