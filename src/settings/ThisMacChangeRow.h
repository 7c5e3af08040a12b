#pragma once

#include "settings/ThisMacChange.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class WrappedTextLabel;

// The row of one changed setting in the This Mac pane: what changed, from what to what, whether
// it may need a logout, when, and an "Undo" button that puts it back.
class ThisMacChangeRow : public QWidget
{
    Q_OBJECT
public:
    ThisMacChangeRow(const ThisMacChange& change, bool busy, std::function<void(const ThisMacChange&)> undo,
                     QWidget* parent = nullptr);

    const ThisMacChange& change() const { return m_change; }
    // Shows `change` in this row, touching only the texts that differ: a reloaded diary keeps its rows.
    void setChange(const ThisMacChange& change);
    void setBusy(bool busy);
    QPushButton* undoButton() const { return m_undo; }

    // The relative time of a strict internet date-time (no fractional seconds), measured from
    // `now`; nothing for an empty or unreadable text.
    static std::optional<QString> relativeWhen(const QString& when, const QDateTime& now = QDateTime::currentDateTimeUtc());

private:
    void showTexts();
    // Makes, updates or removes one of the optional caption lines.
    void setOptionalLine(QLabel*& line, const std::optional<QString>& text, const char* name, const QFont& font, int position);

    ThisMacChange m_change;
    QVBoxLayout* m_column = nullptr;
    WrappedTextLabel* m_what = nullptr;
    QLabel* m_was = nullptr;
    QLabel* m_now = nullptr;
    QLabel* m_logout = nullptr;
    QLabel* m_when = nullptr;
    QPushButton* m_undo = nullptr;
};
