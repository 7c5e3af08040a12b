#pragma once

#include <QLineEdit>

// The in-place title field of a conversation row: Return submits, Escape cancels; losing the
// focus does neither.
class SidebarRenameField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SidebarRenameField(QWidget* parent = nullptr);

    // The thread whose title this field edits while shown.
    QString threadID;

signals:
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
