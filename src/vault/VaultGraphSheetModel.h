#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "vault/VaultGraphSheetRecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class BackendEndpoint;

// What the note graph and link-suggestion sheets show beyond the session's neighbours and
// mentions: the note's subgraph (the raw reply as Base64, as the graph canvas reads it) with its
// two edge switches, the sheet's size, and the suggestions of the suggestion sheet. A new load
// replaces the one in flight, so a late reply never overwrites a newer one.
class VaultGraphSheetModel : public QObject
{
    Q_OBJECT
public:
    explicit VaultGraphSheetModel(QObject* parent = nullptr);

    void setBackend(BackendEndpoint* backend);

    // GET "vault/graph/subgraph" for the note with the current switches.
    void loadSubgraph(const QString& noteID);
    const QString& noteID() const { return m_noteID; }
    const QString& subgraphBase64() const { return m_subgraphBase64; }
    bool subgraphLoading() const { return m_subgraphLoading; }
    const std::optional<QString>& graphLoadError() const { return m_graphLoadError; }
    // Each switch that changes loads the subgraph of the same note again.
    bool includeWikilinks() const { return m_includeWikilinks; }
    void setIncludeWikilinks(bool include);
    bool includeSimilarity() const { return m_includeSimilarity; }
    void setIncludeSimilarity(bool include);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // GET "vault/graph/suggestions" for the note (and project, when one is selected).
    void loadSuggestions(const QString& noteID, const QString& projectID);
    const QList<VaultLinkSuggestionRow>& suggestions() const { return m_suggestions; }
    bool suggestionsLoading() const { return m_suggestionsLoading; }
    const std::optional<QString>& suggestionsError() const { return m_suggestionsError; }

    static constexpr int kSubgraphMaxNodes = 60;

signals:
    void changed();

private:
    QCoro::Task<> runSubgraphLoad(CancelToken token, QString noteID);
    QCoro::Task<> runSuggestionsLoad(CancelToken token, QString noteID, QString projectID);

    BackendEndpointRef m_backend;
    QString m_noteID;
    QString m_subgraphBase64;
    bool m_subgraphLoading = false;
    std::optional<QString> m_graphLoadError;
    bool m_includeWikilinks = true;
    bool m_includeSimilarity = true;
    bool m_expanded = false;
    QList<VaultLinkSuggestionRow> m_suggestions;
    bool m_suggestionsLoading = false;
    std::optional<QString> m_suggestionsError;
    OwnedTask m_suggestionsLoad;
    OwnedTask m_subgraphLoad;
};
