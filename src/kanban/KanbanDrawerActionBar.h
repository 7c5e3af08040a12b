#pragma once

#include "kanban/KanbanTask.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class KanbanViewModel;
class QLineEdit;
class QPushButton;

// The drawer's bottom row: the moves the task's status allows (unblock, block with a reason,
// cancel, restart) and Close. The view model carries each move out; the row follows the task.
class KanbanDrawerActionBar : public QWidget
{
    Q_OBJECT
public:
    KanbanDrawerActionBar(KanbanViewModel* viewModel, const QString& taskID, QWidget* parent = nullptr);

    // The reason "Block" sends: the field as typed, or "manual" when it is empty.
    static QString blockReason(const QString& typed);

    QPushButton* unblockButton() const { return m_unblock; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* blockButton() const { return m_block; }
    QPushButton* restartButton() const { return m_restart; }
    QPushButton* closeButton() const { return m_close; }
    QLineEdit* reasonField() const { return m_reason; }

private:
    void refresh();

    QPointer<KanbanViewModel> m_viewModel;
    QString m_taskID;
    QLineEdit* m_reason = nullptr;
    QPushButton* m_unblock = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_block = nullptr;
    QPushButton* m_restart = nullptr;
    QPushButton* m_close = nullptr;
};
