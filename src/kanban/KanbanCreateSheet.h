#pragma once

#include "platform/OwnedTask.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class KanbanViewModel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The sheet in which the user files a task by hand: title, body, assignee, priority and tags.
// It sends through the view model and closes once the task is filed; while the request runs
// "Create" is disabled, and after a failure the sheet stays open with what was typed (the board's
// footer shows the error).
class KanbanCreateSheet : public QDialog
{
    Q_OBJECT
public:
    explicit KanbanCreateSheet(KanbanViewModel* viewModel, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* bodyEditor() const { return m_body; }
    QLineEdit* assigneeField() const { return m_assignee; }
    QSpinBox* priorityStepper() const { return m_priority; }
    QLineEdit* tagsField() const { return m_tags; }
    QPushButton* createButton() const { return m_create; }
    bool isCreating() const { return m_creating; }

    // Comma-separated tags: pieces trimmed of blanks, empty ones dropped, order and repeats kept.
    static QStringList parseTags(const QString& input);
    // Text that is empty once spaces and tabs are trimmed.
    static bool isBlank(const QString& text);

private:
    void updateCreateEnabled();
    void create();

    QPointer<KanbanViewModel> m_viewModel;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLineEdit* m_assignee = nullptr;
    QSpinBox* m_priority = nullptr;
    QLineEdit* m_tags = nullptr;
    QPushButton* m_create = nullptr;
    bool m_creating = false;
    // Declared last: cancelled before the rest goes.
    OwnedTask m_request;
};
