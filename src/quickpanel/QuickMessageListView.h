#pragma once

#include "chat/transcript/AgentActivityRow.h"
#include "design/KavoTheme.h"
#include "quickpanel/QuickPanelMessage.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

class BackendEndpoint;
class CompactQuickViewModel;
class QVBoxLayout;
class QuickReplyTextView;

// The quick panel's compact transcript: web-unlock cards of the quick thread, one row per shown
// entry (user bubbles on the right, replies, errors and tool rows on the left), and the activity
// line while the agent works. Rows are kept by entry id, so a streaming reply re-renders only its
// own bubble.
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
    QWidget* rowFor(const QUuid& id) const { return m_rows.value(id); }
    AgentActivityRow* activityRow() const { return m_activity; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RowState
    {
        QuickPanelMessage message; // without its text when `text` shows it
        bool inProgress = false;
        QPointer<QuickReplyTextView> text;

        // Everything but the text and the streaming flag is as in `other`.
        bool sameShape(const QuickPanelMessage& other, bool otherInProgress) const;
    };

    QWidget* buildRow(const QuickPanelMessage& message, bool inProgress);
    QWidget* buildBubble(const QuickPanelMessage& message, bool inProgress, QWidget* parent);
    // Brings an existing row up to date without building it again; false when it must be rebuilt.
    bool updateRowInPlace(RowState& state, const QuickPanelMessage& message, bool inProgress);
    void rebuildUnlockCards();
    void applyTheme(const KavoTheme& theme);

    QPointer<CompactQuickViewModel> m_model;
    QPointer<BackendEndpoint> m_backend;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_unlockCards = nullptr;
    QVBoxLayout* m_unlockColumn = nullptr;
    QHash<QUuid, QWidget*> m_rows;
    QHash<QUuid, RowState> m_rowStates;
    QList<QUuid> m_order; // rows in the column, in order
    QPointer<AgentActivityRow> m_activity;
    QStringList m_unlockHosts;
    KavoTheme m_theme;
    // The newest entry was in view: keep it there while the panel grows or rows arrive.
    bool m_followsNewest = true;
};
