#pragma once

#include "chat/bubbles/InfluenceCaptionRow.h"

#include <QPointer>
#include <QVariantMap>

#include <optional>

class AppCommands;

// "The knowledge library shaped this reply" caption; a click opens the library at the corpus
// and query that were used.
class KnowledgeInfluenceCaptionView : public InfluenceCaptionRow
{
    Q_OBJECT
public:
    KnowledgeInfluenceCaptionView(const QString& text, const std::optional<QString>& corpusSlug,
                                  const std::optional<QString>& query, AppCommands* commands, QWidget* parent = nullptr);

    // The open-in-Knowledge request: "slug" and "q" when present and not empty; none when both
    // are left out.
    static std::optional<QVariantMap> openRequest(const std::optional<QString>& corpusSlug,
                                                  const std::optional<QString>& query);

protected:
    void activate() override;

private:
    std::optional<QString> m_corpusSlug;
    std::optional<QString> m_query;
    QPointer<AppCommands> m_commands;
};
