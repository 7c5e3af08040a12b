#pragma once

#include "app/BackendEndpointRef.h"
#include "chat/transcript/AgentActivityRow.h"
#include "design/KavoTheme.h"
#include "quickpanel/QuickPanelMessage.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QScrollArea>
#include <QUuid>

class BackendEndpoint;
class CompactQuickViewModel;
class QTimer;
class QVBoxLayout;
class QuickReplyTextView;

// The quick panel's compact transcript: web-unlock cards of the quick thread, one row per shown
// entry (user bubbles on the right, replies, errors and tool rows on the left), and the activity
// line while the agent works. Rows are kept by entry id, so a streaming reply re-renders only its
// own bubble. When many rows arrive at once (a history load), only those near the visible area
// are built at once; the others hold their estimated height and are built a few at a time in
// later turns, or at once when scrolled near. The reply row and the activity line of the next
// run are made ahead, so the first update of a reply does not build them.
class QuickMessageListView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kBubbleMaxWidth = 420;
    static constexpr int kSideSpacer = 46;

    QuickMessageListView(CompactQuickViewModel* model, BackendEndpoint* backend, QWidget* parent = nullptr);

    void refresh();
    void scrollToNewest();
    int rowCount() const { return int(m_rows.size()); }
    // The row of an entry: built, or still a stand-in of its estimated height.
    QWidget* rowFor(const QUuid& id) const { return m_rows.value(id); }
    // Rows not built yet.
    int pendingRowCount() const;
    // Builds every row still pending.
    void buildAllPendingRows();
    AgentActivityRow* activityRow() const { return m_activityShown ? m_activity.data() : nullptr; }

    // Rows built at once when many arrive together; the rest wait for later turns.
    static constexpr int kEagerRowLimit = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RowState
    {
        QuickPanelMessage message; // without its text when `text` shows it
        bool inProgress = false;
        bool built = true; // false: the row is a stand-in of the estimated height
        QPointer<QuickReplyTextView> text;

        // Everything but the text and the streaming flag is as in `other`.
        bool sameShape(const QuickPanelMessage& other, bool otherInProgress) const;
    };

    QWidget* buildRow(const QuickPanelMessage& message, bool inProgress);
    // A built row for `message`, the spare reply row when it fits.
    QWidget* makeRow(const QuickPanelMessage& message, bool inProgress);
    QWidget* buildStandIn(const QuickPanelMessage& message);
    void recordRow(const QuickPanelMessage& message, bool inProgress, QWidget* row, bool built);
    // Which of the rows `fresh` (ids in `order`) are built now: those near the visible area.
    QSet<QUuid> rowsToBuildNow(const QList<QUuid>& order, const QList<QuickPanelMessage>& shown,
                               const QSet<QUuid>& fresh) const;
    // Replaces the stand-ins of `ids` by built rows, in that order, keeping what is on screen where
    // it is; with a budget, stops once that much time is spent.
    void buildStandIns(const QList<QUuid>& ids, qint64 budgetNanoseconds = -1);
    void buildStandInsNearView();
    void buildPendingSlice();
    void prepareSpareReplyRow();
    QWidget* buildBubble(const QuickPanelMessage& message, bool inProgress, QWidget* parent);
    // Brings an existing row up to date without building it again; false when it must be rebuilt.
    bool updateRowInPlace(RowState& state, const QuickPanelMessage& message, bool inProgress);
    void rebuildUnlockCards();
    void applyTheme(const KavoTheme& theme);

    QPointer<CompactQuickViewModel> m_model;
    BackendEndpointRef m_backend;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_unlockCards = nullptr;
    QVBoxLayout* m_unlockColumn = nullptr;
    QHash<QUuid, QWidget*> m_rows;
    QHash<QUuid, RowState> m_rowStates;
    QList<QUuid> m_order; // rows in the column, in order
    QPointer<AgentActivityRow> m_activity; // made ahead, in the column only while shown
    bool m_activityShown = false;
    QPointer<QWidget> m_spareReplyRow; // an empty streaming reply's row, hidden until taken
    QTimer* m_pendingTimer = nullptr;
    bool m_buildingStandIns = false;
    QStringList m_unlockHosts;
    KavoTheme m_theme;
    // The newest entry was in view: keep it there while the panel grows or rows arrive.
    bool m_followsNewest = true;
};
