#pragma once

#include <QWidget>

#include <functional>

class AccessibleAnnouncement;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Step 1 when the backend failed to start: the failure message, the backend's error output
// with "Copy error", the setup-log footer, "Retry" and "Quit". The failure is announced as an
// alert as it is handed over.
class SetupFailureScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SetupFailureScreen(QWidget* parent = nullptr);

    void setFailure(const QString& message, const QString& lastStderr);
    QString message() const;
    bool showsErrorBox() const;
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* quitButton() const { return m_quit; }
    QPushButton* copyErrorButton() const { return m_copyError; }

signals:
    void retryRequested();
    void quitRequested();

private:
    QLabel* m_message;
    QWidget* m_errorBox;
    QPlainTextEdit* m_stderr;
    QPushButton* m_copyError;
    QPushButton* m_retry;
    QPushButton* m_quit;
    QString m_lastStderr;
    AccessibleAnnouncement* m_failureAlert = nullptr;
};
