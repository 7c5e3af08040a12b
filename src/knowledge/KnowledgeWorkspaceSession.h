#pragma once

#include "knowledge/KnowledgeSearchScope.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class KnowledgeLibraryViewModel;

// The knowledge workspace's hand-off object: an open request waiting for the library (a
// folder, a document and page, a search, an explorer), the library last shown and whether the
// workspace is in front. Every field announces its change through `sessionChanged`.
//
// An open request is a dictionary: "slug" (else "corpus"), "corpus_label", "q" (else "query"),
// "source" (else "source_slug"), "page" (a number of 1 or more) and "mode" ("search", "ask",
// "connections", "graph"). A key whose value is a string decides alone, even when empty.
class KnowledgeWorkspaceSession : public QObject
{
    Q_OBJECT
public:
    explicit KnowledgeWorkspaceSession(QObject* parent = nullptr);

    // Replaces the pending request with what the dictionary carries; no dictionary keeps it.
    void applyOpenRequest(const std::optional<QVariantMap>& userInfo);
    bool hasPendingHandoff() const;
    // Moves the pending request into the library's fields and empties it here. It starts no
    // load itself: the library reacts to its own fields.
    void clearPendingHandoff(KnowledgeLibraryViewModel* library);
    void resetPendingFields();

    const std::optional<QString>& pendingCorpus() const { return m_pendingCorpus; }
    const std::optional<QString>& pendingCorpusLabel() const { return m_pendingCorpusLabel; }
    const std::optional<QString>& pendingQuery() const { return m_pendingQuery; }
    const std::optional<QString>& pendingSource() const { return m_pendingSource; }
    const std::optional<qint64>& pendingPage() const { return m_pendingPage; }
    const std::optional<KnowledgeUnifiedFieldMode>& pendingUnifiedFieldMode() const { return m_pendingUnifiedFieldMode; }
    bool pendingOpenConnectionsExplorer() const { return m_pendingOpenConnectionsExplorer; }
    bool pendingOpenGraphExplorer() const { return m_pendingOpenGraphExplorer; }

    // The library the workspace last showed; the library view writes it.
    const std::optional<QString>& selectedCorpusSlug() const { return m_selectedCorpusSlug; }
    void setSelectedCorpusSlug(const std::optional<QString>& slug);

    bool isKnowledgeWorkspaceForeground() const { return m_isKnowledgeWorkspaceForeground; }
    void setKnowledgeWorkspaceForeground(bool value);

signals:
    void sessionChanged();
    void pendingHandoffChanged();
    void isKnowledgeWorkspaceForegroundChanged();

private:
    std::optional<QString> m_pendingCorpus;
    std::optional<QString> m_pendingCorpusLabel;
    std::optional<QString> m_pendingQuery;
    std::optional<QString> m_pendingSource;
    std::optional<qint64> m_pendingPage;
    std::optional<KnowledgeUnifiedFieldMode> m_pendingUnifiedFieldMode;
    bool m_pendingOpenConnectionsExplorer = false;
    bool m_pendingOpenGraphExplorer = false;
    std::optional<QString> m_selectedCorpusSlug;
    bool m_isKnowledgeWorkspaceForeground = false;
};
