#pragma once

#include "chat/approvals/ShellConfirmPoller.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

// A one-line strip of the answers recently given to approval requests: the newest three as
// chips (time, answer, what was asked) and all of them in a "More…" menu. It only shows. The chips
// scroll sideways inside the strip where the panel holding it is too narrow for them, so they
// never widen it.
class ShellApprovalReviewStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr qsizetype kVisibleChips = 3;
    static constexpr qsizetype kChipSummaryLength = 48;
    static constexpr qsizetype kMenuSummaryLength = 80;

    explicit ShellApprovalReviewStrip(ShellConfirmPoller* poller, QWidget* parent = nullptr);

    static QList<ShellConfirmPoller::RecentChoice> visibleChoices(const QList<ShellConfirmPoller::RecentChoice>& choices);
    // Green for approving words, red for refusing ones, else the accent colour.
    static QColor choiceColor(const QString& choice, const QColor& accent);
    // "HH:mm:ss" in the local time zone.
    static QString timeText(const QDateTime& timestamp);
    // The first character of each word upper-case, the rest lower-case.
    static QString capitalized(const QString& text);
    // The summary as the chip, its tooltip and the menu show it: nothing reordered or hidden.
    static QString shownSummary(const ShellConfirmPoller::RecentChoice& choice);
    static QString menuLine(const ShellConfirmPoller::RecentChoice& choice);
    static QString chipToolTip(const ShellConfirmPoller::RecentChoice& choice);
    static QString chipAccessibilityLabel(const ShellConfirmPoller::RecentChoice& choice);

    QToolButton* moreButton() const { return m_more; }
    QScrollArea* chipArea() const { return m_chipArea; }

private:
    void rebuild();
    QWidget* makeChip(const ShellConfirmPoller::RecentChoice& choice);

    QPointer<ShellConfirmPoller> m_poller;
    QHBoxLayout* m_layout = nullptr;
    QScrollArea* m_chipArea = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QToolButton* m_more = nullptr;
};
