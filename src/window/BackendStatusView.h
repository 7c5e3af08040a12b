#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedLayout;

// What the main window's workspace shows until the backend is ready: "Starting backend..."
// while it starts, or the failure banner with the message, the (redacted) error output,
// "Retry" and "Copy support snippet".
class BackendStatusView : public QWidget
{
    Q_OBJECT
public:
    BackendStatusView(std::function<void()> onRetry, std::function<void()> onCopySnippet, QWidget* parent = nullptr);

    void showStarting();
    // `errorOutput` as captured; it is shown redacted, and not at all when empty.
    void showFailure(const QString& message, const QString& errorOutput);
    bool isShowingFailure() const;

    QLabel* startingLabel() const { return m_startingLabel; }
    // The failure page's parts: null until a failure was first shown.
    QLabel* failureMessageLabel() const { return m_message; }
    QPlainTextEdit* errorOutputView() const { return m_errorOutput; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* copySnippetButton() const { return m_copy; }

private:
    QWidget* buildStarting();
    QWidget* buildFailure();
    void ensureFailurePage();
    void restyle();

    std::function<void()> m_onRetry;
    std::function<void()> m_onCopySnippet;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_startingPage = nullptr;
    QWidget* m_failurePage = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_startingLabel = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_errorFrame = nullptr;
    QPlainTextEdit* m_errorOutput = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_copy = nullptr;
};
