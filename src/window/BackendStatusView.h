#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AccessibleAnnouncement;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedLayout;

// What the main window's workspace shows until the backend is ready: "Starting backend..."
// while it starts, or the failure banner with the message, the (redacted) error output,
// "Retry" and "Copy support snippet". The keys that were in it stay on a named control of the
// page it shows (the busy bar, Retry), a failure is heard once as an alert, and the page keeps
// clear of an inspector floating over the workspace. Keys typed on the busy bar go on to the text
// field the workspace had the keys in (the composer the backend died under), so nothing typed
// while the backend restarts is lost.
class BackendStatusView : public QWidget
{
    Q_OBJECT
public:
    BackendStatusView(std::function<void()> onRetry, std::function<void()> onCopySnippet, QWidget* parent = nullptr);

    void showStarting();
    // `errorOutput` as captured; it is shown redacted, and not at all when empty.
    void showFailure(const QString& message, const QString& errorOutput);
    bool isShowingFailure() const;
    // Gives the keys to the page's control when no shown control has them (the pane that had
    // them went with the backend), in the active window.
    void takeKeysIfLost();
    // `focus` held the keys in the workspace this view now stands in for: typing on the busy bar
    // goes to it when it is an editable text field, hidden until the workspace is back (a Return
    // there is its own send, refused with the text kept while the backend is down).
    void keepTypingFor(QWidget* focus);
    // Back in `workspace`, the text field the keys were kept for takes them again, so they are
    // not left on whatever control came first in the workspace; `successor` when the workspace
    // made that field anew meanwhile (the composer's, at the end of the reply the backend died in).
    void handKeysBackTo(QWidget* workspace, QWidget* successor);

    QLabel* startingLabel() const { return m_startingLabel; }
    QProgressBar* startingBar() const { return m_progress; }
    // The failure page's parts: null until a failure was first shown.
    QLabel* failureMessageLabel() const { return m_message; }
    QPlainTextEdit* errorOutputView() const { return m_errorOutput; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* copySnippetButton() const { return m_copy; }

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildStarting();
    QWidget* buildFailure();
    void ensureFailurePage();
    void restyle();
    void showPage(QWidget* page, QWidget* keyHolder);
    void keepClearOfInspector();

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
    AccessibleAnnouncement* m_failureAlert = nullptr;
    QPointer<QWidget> m_keysKeptFor;
    bool m_keysWereKept = false;
};
