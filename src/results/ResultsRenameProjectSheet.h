#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ResultsSession;

// The sheet that renames a Results project: "Rename Project", the title field, the too-long text
// or the session's rename failure, Cancel (Escape) and Rename (Return). Rename is disabled while
// the host is busy or the trimmed title is empty or over 120 characters; while a rename runs the
// sheet shows progress and cannot be dismissed except by Cancel.
class ResultsRenameProjectSheet : public QDialog
{
    Q_OBJECT
public:
    ResultsRenameProjectSheet(ResultsSession* session, std::function<bool()> isBusy, QWidget* parent = nullptr);

    QString draft() const;
    // Replaces the field's text (the draft the sheet opened with, or a refreshed title).
    void setDraft(const QString& title);
    // Whether the user changed the field since it was last set.
    bool isDraftEdited() const { return m_edited; }

    QLineEdit* titleField() const { return m_title; }
    QLabel* messageLine() const { return m_message; }
    QPushButton* renameButton() const { return m_rename; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The text of the message line: too long first, else the session's failure, else nothing.
    static QString messageFor(const QString& draft, const std::optional<QString>& renameError);
    static bool isDraftAcceptable(const QString& draft);

    void refresh();

signals:
    void renameRequested(const QString& draft);
    void cancelRequested();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<ResultsSession> m_session;
    std::function<bool()> m_isBusy;
    QLineEdit* m_title;
    QLabel* m_message;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QPushButton* m_rename;
    bool m_edited = false;
    bool m_settingDraft = false;
};
