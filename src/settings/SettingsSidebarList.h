#pragma once

#include <QListWidget>

// The settings window's sidebar list: the keyboard steps from pane row to pane row, over the
// section headings and the "No matching settings" line, which cannot be chosen.
class SettingsSidebarList : public QListWidget
{
    Q_OBJECT
public:
    explicit SettingsSidebarList(QWidget* parent = nullptr);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    bool isChoosableRow(int row) const;
};
