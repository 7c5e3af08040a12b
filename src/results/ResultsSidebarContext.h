#pragma once

#include "app/BackendEndpointRef.h"
#include "results/ResultsSidebarRules.h"
#include "results/ResultsWireRecords.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class BackendEndpoint;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ResultsRenameProjectSheet;
class ResultsSession;

// The Results workspace's catalog column: header with the multi-selection delete, the save
// status, the banner for a result of another conversation, "Follow latest", search, and the
// list of saved results with their revisions, the save in flight and paging. All data and
// requests are the session's; the column keeps only its selection and dialog state.
class ResultsSidebarContext : public QWidget
{
    Q_OBJECT
public:
    // Opens a project's conversation; the completion runs when the window has finished.
    using OpenConversation = std::function<void(const ResultsProjectSummary& project, std::function<void()> completion)>;

    static constexpr int minimumColumnWidth = 200;

    ResultsSidebarContext(ResultsSession* session, BackendEndpoint* backend, QWidget* parent = nullptr);
    ~ResultsSidebarContext() override;

    void setOnOpenConversation(OpenConversation open) { m_onOpenConversation = std::move(open); }

    // State.
    const ResultsSidebarRules::Selection& selection() const { return m_selection; }
    const QStringList& pendingDeleteIDs() const { return m_pendingDeleteIDs; }
    const std::optional<QString>& deleteProjectID() const { return m_deleteProjectID; }
    bool isDeletingProject() const { return m_isDeletingProject; }
    bool isOpeningConversation() const { return m_isOpeningConversation; }
    const QSet<QString>& expandedResultIDs() const { return m_expandedResultIDs; }
    const std::optional<qint64>& revisionListSelection() const { return m_revisionListSelection; }
    const std::optional<QString>& renameProjectID() const { return m_renameProjectID; }
    // The project in view: the one opened, else the bound conversation's.
    std::optional<QString> projectInView() const;
    // A rename is running or the session is saving.
    bool isBusy() const;

    // Operations of rows, menus and dialogs.
    void handleCatalogClick(const QString& projectID, Qt::KeyboardModifiers modifiers);
    QStringList deleteTargets(const QString& projectID) const;
    void requestDelete(const QStringList& ids);
    void deleteSelection();
    void confirmDelete();
    void cancelDelete();
    void openConversation(const ResultsProjectSummary& project);
    void beginRename(const ResultsProjectSummary& project);
    void cancelRename();
    void commitRename();
    void setExpanded(const QString& projectID, bool expanded);
    void openRevision(const QString& projectID, qint64 number);
    // The row's context menu, built for the row's current state.
    QMenu* catalogRowMenu(const ResultsProjectSummary& project, QWidget* parent);

    // Parts, for tests.
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearSearchButton() const { return m_clearSearch; }
    QLabel* selectedCountLabel() const { return m_selectedCount; }
    QPushButton* deleteSelectionButton() const { return m_deleteSelection; }
    QWidget* savingRow() const { return m_savingRow; }
    QLabel* commitFailedLabel() const { return m_commitFailed; }
    QWidget* foreignBanner() const { return m_banner; }
    QPushButton* openConversationButton() const { return m_openConversation; }
    QWidget* openingConversationRow() const { return m_openingRow; }
    QPushButton* backToChatButton() const { return m_backToChat; }
    QPushButton* followLatestButton() const { return m_followLatest; }
    QWidget* listContent() const { return m_listContent; }
    QMessageBox* deleteConfirmation() const;
    ResultsRenameProjectSheet* renameSheet() const;
    // The list's texts, top to bottom (rows give their accessibility labels), for tests.
    QStringList listTexts() const;

    // Rebuilds the list now instead of at the next turn of the event loop.
    void rebuildNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildBanner(QVBoxLayout* column);
    void buildSearch(QVBoxLayout* column);
    void handleAppear();
    void sessionDidChange();
    void backendDidChange();
    void scheduleRebuild();
    void refreshChrome();
    void rebuildList();
    void restyle();
    void syncCatalogSelection();
    void expandViewedProject(const std::optional<QString>& projectID);
    void refreshRenameDraft();
    void renameSheetDismissed();
    void resetDeleteState();
    void searchTextEdited(const QString& text);
    QString catalogSignature() const;

    // The list (ResultsSidebarList.cpp) is virtual: every entry has a known height, and only
    // the rows near the visible part exist as widgets, so a catalog of thousands stays quick.
    struct ListEntry
    {
        int top = 0;
        int height = 0;
        QPointer<QWidget> widget;
        std::function<QWidget*()> make; // rows built on demand; none for the few built at once
    };
    void appendEager(QWidget* widget);
    void appendLazy(int height, std::function<QWidget*()> make);
    void placeEntries();
    // The project and revision rows made now, top to bottom.
    QList<QWidget*> catalogRows() const;
    // The object name of the row holding the keys, empty when none does.
    QString focusedRowName() const;
    // What every project's entries need, worked out once per rebuild.
    struct ListFacts
    {
        std::optional<QString> viewed;
        bool pending = false;
        int rowHeight = 0;
        int undatedRowHeight = 0;
    };
    void appendProjectEntries(const ResultsProjectSummary& project, const ListFacts& facts);
    QWidget* makeProjectRow(const ResultsProjectSummary& project);
    QWidget* makeRevisionRow(const ResultsRevisionSummary& revision, const ResultsProjectSummary& project, int total);
    QWidget* makePendingSaveRow();
    void appendFooter();
    int rowHeight(bool withSubtitle) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* loadingRow(QWidget* parent) const;
    QWidget* errorRetryRow(const QString& message, std::function<void()> retry, QWidget* parent) const;
    QWidget* manifestErrorRow(const QString& message, QWidget* parent) const;

    QPointer<ResultsSession> m_session;
    BackendEndpointRef m_backend;
    OpenConversation m_onOpenConversation;

    std::optional<qint64> m_revisionListSelection;
    ResultsSidebarRules::Selection m_selection;
    QStringList m_pendingDeleteIDs;
    bool m_isOpeningConversation = false;
    std::optional<QString> m_renameProjectID;
    std::optional<QString> m_deleteProjectID;
    QString m_deleteProjectTitle;
    qint64 m_deleteProjectRevisionCount = 0;
    bool m_isDeletingProject = false;
    bool m_isSyncingCatalogSearchText = false;
    QSet<QString> m_expandedResultIDs;

    // What the reactions compare with.
    bool m_appeared = false;
    QString m_lastQuery;
    std::optional<qint64> m_lastRevisionNumber;
    std::optional<QString> m_lastProjectInView;
    std::optional<QString> m_lastViewingProjectID;
    QString m_lastSignature;
    bool m_backendWasReady = false;
    bool m_rebuildScheduled = false;

    QLabel* m_heading = nullptr;
    QLabel* m_selectedCount = nullptr;
    QPushButton* m_deleteSelection = nullptr;
    QWidget* m_savingRow = nullptr;
    QLabel* m_savingText = nullptr;
    QLabel* m_commitFailed = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QWidget* m_openingRow = nullptr;
    QLabel* m_openingText = nullptr;
    QPushButton* m_openConversation = nullptr;
    QPushButton* m_backToChat = nullptr;
    QPushButton* m_followLatest = nullptr;
    QLabel* m_searchSymbol = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listContent = nullptr;
    std::vector<ListEntry> m_entries;
    int m_listHeight = 0;
    QPointer<QMessageBox> m_deleteConfirm;
    QPointer<ResultsRenameProjectSheet> m_renameSheet;
};
