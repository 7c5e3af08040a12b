#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class BackendEndpoint;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class ResultsSession;
class ResultsView;

// The Results workspace of the main window: the catalog of deliverables (search, rows, paging)
// beside the Results main column. It keeps no state of its own: everything comes from the
// Results session and every action is a session call.
class ResultsWorkspaceView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int catalogWidth = 240;

    ResultsWorkspaceView(ResultsSession* session, BackendEndpoint* backend, QWidget* parent = nullptr);

    ResultsSession* session() const;

    // --- parts, for tests ----------------------------------------------------------------------
    QLineEdit* searchField() const { return m_search; }
    QListWidget* catalogList() const { return m_list; }
    QLabel* catalogStatus() const { return m_catalogStatus; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    ResultsView* mainColumn() const { return m_main; }

private:
    void buildCatalogColumn(QWidget* column);
    void refreshCatalog();
    void openRow(QListWidgetItem* row);
    void restyle();

    QPointer<ResultsSession> m_session;
    QPointer<BackendEndpoint> m_backend;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_catalogStatus = nullptr;
    QPushButton* m_loadMore = nullptr;
    ResultsView* m_main = nullptr;
};
