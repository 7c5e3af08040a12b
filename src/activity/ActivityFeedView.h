#pragma once

#include "activity/ActivityFeedRow.h"
#include "activity/ActivityItem.h"
#include "activity/SubagentTracker.h"
#include "app/BackendEndpointRef.h"
#include "design/KavoLayout.h"
#include "platform/OwnedTask.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityFeedPulseClock;
class ActivityFeedRow;
class ActivityFeedTurnBudget;
class ActivityViewModel;
class BackendEndpoint;
class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

// The Activity Feed: the activity model's recent events (oldest first) with source chips, a text
// filter, copy-out as JSON or digest, per-row details, a context menu and the retry of failed
// scheduled jobs. It owns no stream and sends only the retry; the selected conversation's own
// agent progress is left out. The list follows its newest end until the user scrolls away.
// Its code lies in files by topic: the header, chrome and keys here; the filter and the lists it
// derives (ActivityFeedViewFilter.cpp); the rows' state and their menu's actions
// (ActivityFeedViewRows.cpp); the list's sync, placement and tail following (ActivityFeedViewList.cpp).
class ActivityFeedView : public QWidget
{
    Q_OBJECT
public:
    // Where the list stands relative to its end.
    struct TailPinState
    {
        bool pinned = true;
        double contentHeight = 0;
        bool operator==(const TailPinState&) const = default;
    };

    static constexpr int maxFilterLength = 256;
    static constexpr int filterDebounceMs = 300;
    static constexpr int retryStatusMs = 4000;
    static constexpr double tailPinDistance = 48;
    static constexpr int arrivalBaselineMinimum = 3;
    static constexpr qint64 syncIntervalMs = 100;
    // Rows built, brought up to date and shown per turn of the event loop, by time: a burst that
    // replaces the whole list is shown over a few turns, newest rows first, each turn leaving
    // most of its frame to the layout, the paint and the stream.
    static constexpr qint64 syncTurnBudgetNs = 2'000'000;
    static constexpr qint64 syncSliceIntervalMs = 16;

    ActivityFeedView(ActivityViewModel* viewModel, QString selectedThreadID,
                     std::function<void(const ActivityItem&)> onOpenThread,
                     std::function<void(const QString&)> onOpenKanbanForThread,
                     std::function<void()> onCopyDiagnostics, QWidget* parent = nullptr);
    ~ActivityFeedView() override;

    ActivityViewModel* viewModel() const;
    const QString& selectedThreadID() const { return m_selectedThreadID; }
    SubagentTracker* subagentTracker() const;
    // The tracker the feed's subagent rows read.
    void setSubagentTracker(SubagentTracker* tracker);
    // The backend whose address and token the retry reads when it starts.
    void setBackend(BackendEndpoint* backend);
    BackendEndpoint* backend() const;

    bool hasOpenThread() const { return bool(m_onOpenThread); }
    bool hasOpenKanban() const { return bool(m_onOpenKanbanForThread); }
    void openThread(const ActivityItem& item) const;
    void openKanbanForThread(const QString& threadID) const;
    void copyDiagnostics() const;

    // Brings the rows in line with the model now (the throttle's work; the model's changes
    // reach the rows at most every 100 ms, and at once after a quiet spell).
    void syncNow();

    // --- derived lists -------------------------------------------------------------------------
    QList<ActivityItem> feedItems() const;
    QList<ActivityItem> visibleItems() const;
    QStringList availableSources() const;
    bool matchesFilters(const ActivityItem& item) const;
    // "kanban" becomes "Kanban", "task plan" "Task Plan".
    static QString capitalizedWords(const QString& text);

    // --- filter --------------------------------------------------------------------------------
    QLineEdit* filterField() const { return m_filterField; }
    QString filterText() const;
    // Sets the field's text as typing would: capped at 256 characters, applied after 0.3 s.
    void setFilterText(const QString& text);
    const QString& debouncedFilterText() const { return m_debouncedFilterText; }
    // Applies the typed text at once (the debounce timer's work).
    void applyFilterNow();
    const QString& selectedSource() const { return m_selectedSource; }
    void selectSource(const QString& value);
    bool filterActive() const;
    void clearFilter();

    // --- rows ----------------------------------------------------------------------------------
    bool canOpenThread(const ActivityItem& item) const;
    bool isExpanded(const QString& id) const { return m_expandedIDs.contains(id); }
    void toggleExpanded(const QString& id);
    const std::optional<QString>& hoveredID() const { return m_hoveredID; }
    void updateHover(bool inside, const QString& id);
    bool isSeen(const QString& id) const;
    bool subagentIndicatorEnabled() const;
    std::optional<SubagentTracker::ActiveSubagent> matchingSubagent(const ActivityItem& item) const;
    KavoLayout kavoLayout() const;
    // The rows on screen in list order (hidden ones included).
    QList<ActivityFeedRow*> rows() const;
    // The clock every breathing row of the list shares.
    ActivityFeedPulseClock* pulseClock() const { return m_pulseClock; }
    // True while rows of the model's list are still to be built, updated or shown on later turns.
    bool hasSyncPending() const;
    ActivityFeedRow* rowFor(const QString& id) const;

    // --- row actions ---------------------------------------------------------------------------
    // The context menu of one row; the caller owns it.
    QMenu* makeRowMenu(const ActivityItem& item, QWidget* parent);
    void markSeen(const ActivityItem& item);
    void markUnseen(const ActivityItem& item);
    void retryJob(const ActivityItem& item);
    void showRetryStatus(const QString& text);
    void dismissRetryStatus();
    const std::optional<QString>& retryStatus() const { return m_retryStatus; }
    // "kanban"/"kanban_coordinator" events: the origin thread, else their own thread.
    static std::optional<QString> kanbanThreadID(const ActivityItem& item);
    static bool isRetryable(const ActivityItem& item);
    // Replaces the clipboard's text with the chosen export of the listed events.
    void copyExport(bool asJSON);
    static void copyToClipboard(const QString& text);

    // --- tail following and arrivals -------------------------------------------------------------
    bool followLiveTail() const { return m_followLiveTail; }
    bool isChasingTail() const { return m_isChasingTail; }
    const QSet<QString>& arrivingIDs() const { return m_arrivingIDs; }
    TailPinState tailPinState() const;
    void scrollToTail();

    // --- parts, for tests ----------------------------------------------------------------------------
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QLabel* helpLabel() const { return m_help; }
    QWidget* connectionStatus() const { return m_connection; }
    QWidget* retryBanner() const { return m_retryBanner; }
    QList<QAbstractButton*> sourceChips() const;
    QWidget* filterBar() const { return m_filterBar; }
    QPushButton* jsonButton() const { return m_jsonButton; }
    QPushButton* digestButton() const { return m_digestButton; }
    QScrollArea* listArea() const { return m_listArea; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    QPushButton* clearFilterButton() const { return m_clearFilterButton; }
    QPushButton* supportSnippetButton() const { return m_supportButton; }
    bool isListShown() const;

signals:
    void visibleItemsChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Whether Escape has a filter to clear here.
    bool takesEscape() const;
    void buildHeader(QVBoxLayout* root);
    void buildFilterBar(QVBoxLayout* root);
    void buildContent(QVBoxLayout* root);
    void modelChanged();

    // As matchesFilters, from the row's texts lowercased once.
    bool rowMatchesFilters(const ActivityFeedRow* row) const;
    bool searchMatches(const ActivityFeedRow::SearchText& text) const;
    void syncRows(ActivityFeedTurnBudget& turn);
    void placeRows(const QList<ActivityFeedRow*>& order);
    // With a `turn`, rows still to be shown past its time come on the next turns.
    void applyVisibility(ActivityFeedTurnBudget* turn = nullptr);
    void rebuildChips();
    void refreshChrome();
    void restyle();
    void onListAppeared();
    void updateArrivals();
    void tailGeometryChanged();
    void listCountOrTailChanged();
    void refreshRowsState();

    QPointer<ActivityViewModel> m_viewModel;
    QString m_selectedThreadID;
    std::function<void(const ActivityItem&)> m_onOpenThread;
    std::function<void(const QString&)> m_onOpenKanbanForThread;
    std::function<void()> m_onCopyDiagnostics;
    QPointer<SubagentTracker> m_subagentTracker;
    BackendEndpointRef m_backend;

    QString m_debouncedFilterText;
    // The filter as compared: the text trimmed and lowercased, the chosen source lowercased
    // (none for all).
    void refreshFilterQuery();
    QString m_filterQuery;
    std::optional<QString> m_sourceQuery;
    QString m_selectedSource = QStringLiteral("all");
    QSet<QString> m_expandedIDs;
    std::optional<QString> m_hoveredID;
    std::optional<QString> m_retryStatus;
    QSet<QString> m_arrivingIDs;
    QSet<QString> m_seenIDsForArrival;
    bool m_arrivalBaselineSeeded = false;
    bool m_followLiveTail = true;
    bool m_isChasingTail = false;
    TailPinState m_lastTailState;
    int m_lastTailViewportHeight = 0;
    int m_lastVisibleCount = 0;
    QString m_lastVisibleTailID;
    bool m_listShown = false;
    QStringList m_chipValues;
    // The window layout the chrome and the rows were last drawn for.
    KavoLayout m_styledLayout = KavoLayout::Classic;

    QBoxLayout* m_headerRow = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_connection = nullptr;
    QLabel* m_connectionDot = nullptr;
    QLabel* m_connectionPill = nullptr;
    QLabel* m_help = nullptr;
    QFrame* m_retryBanner = nullptr;
    QLabel* m_retryText = nullptr;
    QScrollArea* m_chipArea = nullptr;
    QBoxLayout* m_chipRow = nullptr;
    QList<QAbstractButton*> m_chips;
    QButtonGroup* m_chipGroup = nullptr;
    QWidget* m_filterBar = nullptr;
    QLineEdit* m_filterField = nullptr;
    QPushButton* m_jsonButton = nullptr;
    QPushButton* m_digestButton = nullptr;
    QStackedWidget* m_content = nullptr;
    QScrollArea* m_listArea = nullptr;
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_listBottom = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_clearFilterButton = nullptr;
    QPushButton* m_supportButton = nullptr;
    QTimer* m_filterDebounce = nullptr;
    QTimer* m_retryDismiss = nullptr;
    QTimer* m_scrollTail = nullptr;
    QTimer* m_syncTimer = nullptr;
    ActivityFeedPulseClock* m_pulseClock = nullptr;
    QElapsedTimer m_lastSync;
    bool m_syncIncomplete = false;
    int m_shownCount = 0;

    QHash<QString, ActivityFeedRow*> m_rowsByID;
    QList<ActivityFeedRow*> m_rowOrder;
    // Hidden rows kept for the events a sliced sync has still to show.
    QList<ActivityFeedRow*> m_spareRows;

    // Declared last: cancelled before the state above goes away.
    OwnedTask m_retryTask;
};
