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
class QToolButton;
class ResultsRenderView;
class ResultsSession;

// The Results workspace of the main window: the catalog of deliverables (search, rows, paging)
// beside the deliverable on screen with its revision stepping. It keeps no state of its own:
// everything comes from the Results session and every action is a session call. The newest
// revision on screen counts as seen.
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
    QLabel* titleLabel() const { return m_title; }
    QLabel* revisionLabel() const { return m_revision; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    ResultsRenderView* renderView() const { return m_render; }
    QLabel* emptyLabel() const { return m_empty; }

    // "Revision 2 of 5", empty without a count.
    static QString revisionText(const std::optional<qint64>& number, const std::optional<qint64>& count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildCatalogColumn(QWidget* column);
    void buildMainColumn(QWidget* column);
    void refreshCatalog();
    void refreshShown();
    void openRow(QListWidgetItem* row);
    void markLatestSeen();
    void restyle();

    QPointer<ResultsSession> m_session;
    QPointer<BackendEndpoint> m_backend;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_catalogStatus = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_revision = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    ResultsRenderView* m_render = nullptr;
    QLabel* m_empty = nullptr;
    QString m_shownItemKey;
};
