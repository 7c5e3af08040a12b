#pragma once

#include <QListWidget>

// The settings window's sidebar list: the keyboard steps from pane row to pane row, over the
// section headings and the "No matching settings" line, which cannot be chosen. Its keyboard row
// (the current one, which a screen reader hears as focused) is there only while it has the keys,
// on the chosen pane's row; the choice itself stays as it is.
class SettingsSidebarList : public QListWidget
{
    Q_OBJECT
public:
    explicit SettingsSidebarList(QWidget* parent = nullptr);

    // True on a section heading's line.
    static constexpr int headingRole = Qt::UserRole + 40;

    // A pane's row, shown and enabled: the lines the keys and a click choose.
    bool isChoosableRow(int row) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // The current row set quietly: the list's own taking of the focus tells of it.
    void setCurrentQuietly(const QModelIndex& row);

    bool m_quiet = false;
};
