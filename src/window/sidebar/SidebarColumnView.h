#pragma once

#include "app/MainWorkspaceMode.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QStackedLayout;

// The sidebar column: shows the navigator of the current workspace mode, one of five columns
// the main window hands in (voice falls back to the chat column while voice is unavailable).
// It adds no frame, padding or background of its own and keeps no state.
class SidebarColumnView : public QWidget
{
    Q_OBJECT
public:
    enum class Column { chat, vault, voice, results, knowledge };

    explicit SidebarColumnView(QWidget* parent = nullptr);

    // Takes ownership of `column` (null leaves the column empty).
    void setColumn(Column which, QWidget* column);
    QWidget* column(Column which) const;

    void setWorkspaceMode(MainWorkspaceMode mode);
    void setVoiceConversationModeAvailable(bool available);

    // Which column the mode shows.
    static Column columnFor(MainWorkspaceMode mode, bool voiceConversationModeAvailable);
    Column shownColumn() const { return columnFor(m_mode, m_voiceAvailable); }
    QWidget* shownWidget() const;

    // The shown column's sizes: a stacked layout would answer with the largest of all columns, so
    // a workspace's wider navigator would keep widening the sidebar after it was left.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void showCurrent();
    void fitShownColumn(QWidget* column);

    MainWorkspaceMode m_mode = MainWorkspaceMode::Chat;
    bool m_voiceAvailable = false;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    std::array<QPointer<QWidget>, 5> m_columns;
    // The fixed width given by the window while a wider column is shown (0 otherwise).
    int m_narrowWidth = 0;
};
