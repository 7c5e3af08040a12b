#pragma once

#include "chat/engine/ChatViewModel.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class AgentActivityRow;
class SymbolPulseView;

// The status line of a background work item: the latest notes with the seconds since the last
// update, or after 90 s without news the minutes since then; "  +N more" for further items.
QString backgroundWorkStatusLine(const QString& detail, int extraCount, double elapsed);

// One background work item of the conversation: a pulsing dot and the status line, refreshed
// once a second (on the shared one-second clock) while it is on screen.
class BackgroundWorkRow : public QWidget
{
    Q_OBJECT
public:
    BackgroundWorkRow(const ChatViewModel::BackgroundWorkItem& item, int extraCount, QWidget* parent = nullptr);

    // The detail shown for an item: its last two notes, else its note.
    static QString detailText(const ChatViewModel::BackgroundWorkItem& item);
    QString statusLine() const;

    // Tests pin the time.
    void setClock(std::function<QDateTime()> clock);
    void refresh();

    AgentActivityRow* activityRow() const { return m_row; }
    SymbolPulseView* dot() const { return m_dot; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ChatViewModel::BackgroundWorkItem m_item;
    int m_extraCount;
    std::function<QDateTime()> m_clock;
    SymbolPulseView* m_dot;
    AgentActivityRow* m_row;
};
