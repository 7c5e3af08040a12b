#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class KnowledgeLibraryViewModel;

// The knowledge workspace's session: an open request waiting for the library (a corpus, a
// query, a source page or a view to show) and whether the workspace is in front.
class KnowledgeWorkspaceSession : public QObject
{
    Q_OBJECT
public:
    // One open request: corpus from "slug" or "corpus", "corpus_label", query from "q" or
    // "query", source from "source" or "source_slug", an integer "page" and a "mode".
    struct OpenRequest
    {
        std::optional<QString> corpus;
        std::optional<QString> corpusLabel;
        std::optional<QString> query;
        std::optional<QString> source;
        std::optional<qint64> page;
        std::optional<QString> mode; // "search", "ask", "connections" or "graph"

        bool isEmpty() const { return !corpus && !corpusLabel && !query && !source && !page && !mode; }
        bool operator==(const OpenRequest&) const = default;
        static OpenRequest fromUserInfo(const QVariantMap& userInfo);
    };

    explicit KnowledgeWorkspaceSession(QObject* parent = nullptr);

    // Records the request as pending; no dictionary records nothing.
    void applyOpenRequest(const std::optional<QVariantMap>& userInfo);
    bool hasPendingHandoff() const { return !m_pending.isEmpty(); }
    const OpenRequest& pendingRequest() const { return m_pending; }
    // Hands the pending request to the library and forgets it here.
    void clearPendingHandoff(KnowledgeLibraryViewModel* library);

    bool isKnowledgeWorkspaceForeground() const { return m_isKnowledgeWorkspaceForeground; }
    void setKnowledgeWorkspaceForeground(bool value);

signals:
    void pendingHandoffChanged();
    void isKnowledgeWorkspaceForegroundChanged();

private:
    OpenRequest m_pending;
    bool m_isKnowledgeWorkspaceForeground = false;
};
