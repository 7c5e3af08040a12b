#pragma once

#include "chat/bubbles/InfluenceCaptionRow.h"

#include <QString>

#include <functional>
#include <optional>

// "A vault note shaped this reply" caption; with a note id a click opens that note in the
// vault through `onSearch` (a Vault library search from the note), without one it is a plain row.
class VaultInfluenceCaptionView : public InfluenceCaptionRow
{
    Q_OBJECT
public:
    VaultInfluenceCaptionView(const QString& text, const std::optional<QString>& noteID,
                              const std::optional<QString>& projectID,
                              std::function<void(const QString& noteID, const std::optional<QString>& projectID)> onSearch, QWidget* parent = nullptr);

    // Changing the note id decides anew whether the caption is a link.
    void setNoteID(const std::optional<QString>& noteID);
    QString trimmedNoteID() const;

protected:
    void activate() override;

private:
    void updateLink();

    std::optional<QString> m_noteID;
    std::optional<QString> m_projectID;
    std::function<void(const QString& noteID, const std::optional<QString>& projectID)> m_onSearch;
};
