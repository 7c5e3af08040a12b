#pragma once

#include "app/BackendEndpointRef.h"
#include "dashboard/DashboardChatViewModel.h"
#include "dashboard/DashboardLayerCache.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

class AgentActivityRow;
class BackendEndpoint;
class DashboardChatViewModel;
class DashboardViewModel;
class FlowLayout;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

// The dashboard's mini-chat card: headline, hints from the weather, calendar and reminders
// tiles, the latest messages, the agent's status, suggested prompts and a composer. Its own
// chat model connects when the panel is shown and stops when it is hidden.
class DashboardChatPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Style { Standard, Compact };

    DashboardChatPanel(DashboardViewModel* dashboard, BackendEndpoint* backend, Style style, QStringList suggestions,
                       QWidget* parent = nullptr);

    DashboardChatViewModel* chat() const { return m_chat; }
    // At most three hint lines ("Weather · …", "Calendar: …", "Reminder: …").
    QStringList contextLines() const;
    static QStringList contextLinesFor(const DashboardViewModel* dashboard);
    // A reply's Markdown with each line the agent broke kept as a line of its own (our Markdown
    // joins a paragraph's lines); tables and fenced code are left as written.
    static QString markdownKeepingLineBreaks(const QString& text);
    // The rows shown: the last six messages in the compact style, all in the standard one.
    int shownMessageCount() const;
    QPlainTextEdit* composer() const { return m_composer; }
    QPushButton* sendButton() const { return m_send; }
    // The row of a shown message, named "DashboardChatRow:<id>"; none when it is not shown.
    QWidget* messageRow(const QUuid& messageID) const;
    // The animated scroll to the end of the list, while it runs.
    QVariantAnimation* scrollAnimation() const;
    QStringList suggestions() const { return m_suggestions; }
    void pickSuggestion(const QString& suggestion);
    void submit();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Layer 0: the window-coloured base; layer 1: the panel wash over it.
    void paintBackgroundLayer(QPainter& painter, int layer) const;
    void rebuildHints();
    // Rows are kept per message id: a changed message refills its row, a new one is added.
    void rebuildMessages();
    void refillAllMessages();
    // `inPlace`: a changed text of the same kind goes into the bubble shown.
    void fillMessageRow(QWidget* holder, const DashboardChatMessage& message, bool inPlace);
    // Moves the list as the panel does, not as the user does.
    void setScrollValue(int value);
    void updateStatus();
    void updateComposer();
    void updateSendButton();
    void fitComposerHeight();
    void scrollToBottom();

    QPointer<DashboardViewModel> m_dashboard;
    BackendEndpointRef m_backend;
    Style m_style;
    QStringList m_suggestions;
    DashboardChatViewModel* m_chat = nullptr;
    QLabel* m_headline = nullptr;
    QWidget* m_hints = nullptr;
    FlowLayout* m_hintFlow = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_empty = nullptr;
    AgentActivityRow* m_status = nullptr;
    QPlainTextEdit* m_composer = nullptr;
    QPushButton* m_send = nullptr;
    bool m_updatingComposer = false;
    // The list follows its end until the user scrolls away from it.
    bool m_followBottom = true;
    bool m_settingScroll = false;
    // The rows last shown: their count and the newest one's id.
    qsizetype m_shownCount = 0;
    QUuid m_shownLastID;
    struct MessageRow
    {
        QWidget* holder = nullptr;
        DashboardChatMessage message;
    };
    QHash<QUuid, MessageRow> m_messageRows;
    bool m_rowsBuilt = false;
    QPointer<QVariantAnimation> m_scrollAnimation;
    DashboardLayerCache m_background;
    DashboardLayerCache m_panelWash;
};
