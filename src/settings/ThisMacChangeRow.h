#pragma once

#include "settings/ThisMacChange.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

// The row of one changed setting in the This Mac pane: what changed, from what to what, whether
// it may need a logout, when, and an "Undo" button that puts it back.
class ThisMacChangeRow : public QWidget
{
    Q_OBJECT
public:
    ThisMacChangeRow(const ThisMacChange& change, bool busy, std::function<void()> undo, QWidget* parent = nullptr);

    const ThisMacChange& change() const { return m_change; }
    void setBusy(bool busy);
    QPushButton* undoButton() const { return m_undo; }

    // The relative time of a strict internet date-time (no fractional seconds), measured from
    // `now`; nothing for an empty or unreadable text.
    static std::optional<QString> relativeWhen(const QString& when, const QDateTime& now = QDateTime::currentDateTimeUtc());

private:
    ThisMacChange m_change;
    QPushButton* m_undo = nullptr;
};
