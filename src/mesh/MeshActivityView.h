#pragma once

#include "app/BackendEndpointRef.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <utility>

class BackendEndpoint;
class MeshActivityViewModel;
class MeshAuditRowCard;
class PythonBackend;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QTimer;

// The mesh activity log of the right pane: one card per audit row, the end kept in view while
// rows arrive (unless the user scrolled away), with "Send files…", "Clear" and "Refresh". Polls
// only while on screen.
class MeshActivityView : public QWidget
{
    Q_OBJECT
public:
    explicit MeshActivityView(QWidget* parent = nullptr);

    PythonBackend* backend() const;
    void setBackend(PythonBackend* backend);
    // The endpoint requests go to (the supervisor's, or a test's).
    void setEndpoint(BackendEndpoint* endpoint);

    MeshActivityViewModel* viewModel() const { return m_viewModel; }

    // Row ids: the signature, and "#n" for the n-th further row with the same signature.
    static QList<std::pair<QString, QJsonObject>> auditRowSnapshots(const QList<QJsonObject>& rows);

    QList<MeshAuditRowCard*> cards() const;
    bool followsLiveTail() const { return m_followLiveTail; }
    const QSet<QString>& recentlyFlashedIDs() const { return m_recentlyFlashedIDs; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildCards();
    void toggleExpanded(const QString& id);
    void scrollToBottom();
    void handleScroll();
    void noteArrivals(const QList<QString>& ids);

    QPointer<PythonBackend> m_backend;
    BackendEndpointRef m_endpoint;
    MeshActivityViewModel* m_viewModel;
    QLabel* m_errorLabel;
    QStackedLayout* m_stack;
    QLabel* m_emptyLabel;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    QHash<QString, MeshAuditRowCard*> m_cards;
    QSet<QString> m_expandedIDs;
    QSet<QString> m_seenIDsForFlash;
    QSet<QString> m_recentlyFlashedIDs;
    bool m_followLiveTail = true;
    bool m_isChasingTail = false;
    int m_lastContentHeight = 0;
    QTimer* m_tailTimer;
};
