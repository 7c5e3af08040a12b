#pragma once

#include "kanban/KanbanBoardHighlights.h"
#include "kanban/KanbanCardFlights.h"
#include "kanban/KanbanCreateSheet.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class KanbanCard;
class KanbanCardFlights;
class KanbanColumn;

class KanbanViewModel;
class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;
class SubagentTracker;

// The kanban board: an optional toolbar, the search row and its results strip, one row of six
// status lanes (or one row per assignee profile) and a status footer. It reads and changes the
// board only through the view model; its own state is what spans lanes (flashes, arrivals).
// Its code lies in files by topic: the frame, toolbar, search row and footer here; the lanes, their
// rows and the cards' moves between them (KanbanBoardViewLanes.cpp); the task drawer's showing,
// motion and focus (KanbanBoardViewDrawer.cpp).
class KanbanBoardView : public QWidget
{
    Q_OBJECT
public:
    static inline const QStringList kLaneStatuses{"todo", "ready", "in_progress", "blocked", "done", "cancelled"};

    KanbanBoardView(KanbanViewModel* viewModel, bool showsToolbar, std::optional<QString> conversationThreadID,
                    QWidget* parent = nullptr);
    ~KanbanBoardView() override;

    KanbanViewModel* viewModel() const { return m_viewModel; }
    bool showsToolbar() const { return m_showsToolbar; }
    void setConversationThreadID(std::optional<QString> threadID);
    const std::optional<QString>& conversationThreadID() const { return m_threadID; }
    void setSubagentTracker(SubagentTracker* tracker);
    // The clock of the flash deadlines (tests).
    void setClock(KanbanBoardHighlights::Clock clock);

    // Replaces the create sheet the toolbar's "New task" opens (the hosts hide the toolbar).
    std::function<void(KanbanBoardView*)> onNewTask;
    // Builds the drawer of the selected task (over the board's trailing edge); a
    // KanbanTaskDrawer when not set.
    std::function<QWidget*(KanbanViewModel*, const QString& taskID, QWidget* parent)> drawerFactory;

    // What the board shows, for the tests.
    QWidget* toolbar() const { return m_toolbar; }
    QLineEdit* searchField() const { return m_searchField; }
    QToolButton* searchClearButton() const { return m_searchClear; }
    QWidget* resultsStrip() const { return m_resultsStrip; }
    QList<QPushButton*> resultChips() const;
    QCheckBox* conversationCheckBox() const { return m_conversationCheck; }
    QLabel* triageBadge() const { return m_triageBadge; }
    QLabel* footerMessage() const { return m_footerText; }
    QLabel* inflightLabel() const { return m_inflight; }
    QPushButton* nudgeButton() const { return m_nudge; }
    QWidget* scrim() const { return m_scrim; }
    QWidget* drawer() const { return m_drawer; }
    KanbanCreateSheet* createSheet() const { return m_createSheet; }
    QPushButton* newTaskButton() const { return m_newTask; }
    // The lanes of the row of `profile` (none: the single row).
    KanbanColumn* lane(const QString& status, const std::optional<QString>& profile = std::nullopt) const;
    QStringList profileRows() const;
    const KanbanBoardHighlights& highlights() const { return m_highlights; }
    KanbanCardFlights* cardFlights() const { return m_cardFlights; }
    // The drawer on its way out, until its transition ends.
    QWidget* leavingDrawer() const { return m_leavingDrawer; }
    // Applies what changed in the view model now instead of on the next turn.
    void flushPendingReload();
    // Gives the keys to the first card in lane order, or, with no card shown, to the search field.
    void takeKeys();

    static int triageCount(const QList<KanbanTask>& visible);
    // "inflight_workers" under "dispatcher": nothing without the key, 0 when it is not an integer.
    static std::optional<qint64> inflightWorkers(const QJsonObject& health);
    static bool lanesByProfile();
    static QString profileFilter();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct LaneRow
    {
        std::optional<QString> profile;
        QWidget* widget = nullptr;
        QLabel* heading = nullptr;
        QHash<QString, KanbanColumn*> lanes;
        QHBoxLayout* laneLayout = nullptr;
    };

    // What one refresh of the lanes changed, for the cards' transitions.
    struct CardMoves
    {
        QHash<QString, KanbanCard*> added;
        QHash<QString, KanbanCardFlights::Snapshot> leaving;
        QHash<KanbanCard*, QRect> framesBefore;
    };
    static constexpr int kMaxCardTransitions = 24;

    QWidget* buildToolbar();
    QWidget* buildSearchRow();
    QWidget* buildFooter();
    void restyle();
    void scheduleReload();
    void reload();
    void rebuildRows();
    LaneRow makeRow(const std::optional<QString>& profile);
    void refreshLanes();
    void refreshFlashes();
    void playCardTransitions(const CardMoves& moves);
    void animateDrawer(QWidget* drawer, bool entering);
    void refreshToolbar();
    void refreshSearch();
    void refreshFooter();
    void refreshDrawer();
    void layoutDrawer();
    void returnFocusFromDrawer(const QString& taskID);
    // Gives the keys to the lane beside `from` in its row, `step` lanes on (-1 or 1).
    void stepToLane(KanbanColumn* from, int step);
    bool animateArrivals() const;
    void nudge();

    QPointer<KanbanViewModel> m_viewModel;
    QPointer<SubagentTracker> m_tracker;
    bool m_showsToolbar;
    std::optional<QString> m_threadID;
    KanbanBoardHighlights m_highlights;
    bool m_reloadPending = false;
    bool m_appeared = false;
    std::optional<QString> m_drawerTaskID;
    bool m_cardsShown = false;
    QStringList m_shownResultIDs;
    std::optional<CardMoves> m_cardMoves;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_toolbar = nullptr;
    QFrame* m_toolbarDivider = nullptr;
    QLabel* m_toolbarIcon = nullptr;
    QLabel* m_toolbarTitle = nullptr;
    QLabel* m_triageBadge = nullptr;
    QLabel* m_connectionDot = nullptr;
    QLabel* m_connectionText = nullptr;
    QCheckBox* m_conversationCheck = nullptr;
    QComboBox* m_profilePicker = nullptr;
    QCheckBox* m_lanesByProfile = nullptr;
    QPushButton* m_newTask = nullptr;
    QPushButton* m_nudge = nullptr;
    QWidget* m_searchRow = nullptr;
    QLabel* m_searchIcon = nullptr;
    QLineEdit* m_searchField = nullptr;
    QToolButton* m_searchClear = nullptr;
    QWidget* m_resultsStrip = nullptr;
    QLabel* m_resultsHeading = nullptr;
    QHBoxLayout* m_resultsLayout = nullptr;
    QFrame* m_resultsDivider = nullptr;
    QWidget* m_lanesHost = nullptr;
    QVBoxLayout* m_lanesLayout = nullptr;
    QScrollArea* m_profileScroll = nullptr;
    QList<LaneRow> m_rows;
    bool m_rowsByProfile = false;
    QLabel* m_footerIcon = nullptr;
    QLabel* m_footerText = nullptr;
    QLabel* m_inflight = nullptr;
    QWidget* m_scrim = nullptr;
    QWidget* m_drawer = nullptr;
    QPointer<QWidget> m_leavingDrawer;
    // What had the keys when the drawer opened.
    QPointer<QWidget> m_drawerOpener;
    qreal m_drawerShown = 1; // 0: off the trailing edge, 1: in place
    KanbanCardFlights* m_cardFlights = nullptr;
    QPointer<KanbanCreateSheet> m_createSheet;
    QTimer* m_flashCleanup = nullptr;
};
