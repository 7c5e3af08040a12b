#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class KanbanViewModel;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;

// The drawer's box for a task waiting in triage: pick a profile and hand the task over. A task
// that is running asks first, since its worker is stopped; either way the board reloads after.
class KanbanDrawerTriageBox : public QWidget
{
    Q_OBJECT
public:
    KanbanDrawerTriageBox(KanbanViewModel* viewModel, const QString& taskID, QWidget* parent = nullptr);

    // Shows the box for the task's current assignee and status.
    void setTask(const QString& status, const std::optional<QString>& specifierProfile);

    QString reassignTarget() const;
    QComboBox* picker() const { return m_picker; }
    QPushButton* reassignButton() const { return m_reassign; }
    QMessageBox* confirmation() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillPicker();
    void reassign(bool force, const QString& target);

    QPointer<KanbanViewModel> m_viewModel;
    QString m_taskID;
    QString m_status;
    QLabel* m_specifier = nullptr;
    QComboBox* m_picker = nullptr;
    QPushButton* m_reassign = nullptr;
    QMessageBox* m_confirm = nullptr;
};
