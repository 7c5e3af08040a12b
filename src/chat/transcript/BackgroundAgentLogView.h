#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class BackgroundAgentLogModel;
class LogTextView;
class QLabel;
class QPushButton;
class QStackedWidget;
struct KavoTheme;

// The log window's content: a header with the truncation note, "Refresh" and "Close", a divider,
// and the main area (spinner, red error text, the log, or the empty-log hint). Shows the model's
// state; the first showing starts one load, after that only "Refresh" reloads.
class BackgroundAgentLogView : public QWidget
{
    Q_OBJECT
public:
    enum class MainArea { loading, error, log, empty };

    static constexpr const char* emptyLogText =
        "Log file is empty or doesn't exist yet.\n\nThe background agent writes to ~/.kavo/logs/background.log when it runs.";

    BackgroundAgentLogView(BackgroundAgentLogModel* model, std::function<void()> onClose, QWidget* parent = nullptr);

    BackgroundAgentLogModel* model() const { return m_model; }
    // Starts a load (what "Refresh" does).
    void load();

    MainArea mainArea() const;
    QPushButton* refreshButton() const { return m_refreshButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* truncatedNoteLabel() const { return m_truncatedNote; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    LogTextView* logTextView() const { return m_logText; }
    bool hasStartedFirstLoad() const { return m_startedFirstLoad; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshFromModel();
    void applyTheme(const KavoTheme& theme);

    QPointer<BackgroundAgentLogModel> m_model;
    std::function<void()> m_onClose;
    bool m_startedFirstLoad = false;

    QLabel* m_truncatedNote;
    QPushButton* m_refreshButton;
    QPushButton* m_closeButton;
    QStackedWidget* m_mainArea;
    QWidget* m_loadingPage;
    QLabel* m_errorLabel;
    LogTextView* m_logText;
    QLabel* m_emptyLabel;
};
