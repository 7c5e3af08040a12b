#pragma once

#include "app/PaneAction.h"
#include "platform/OwnedTask.h"
#include "settings/PluginRuntimeInfo.h"
#include "settings/PluginSheet.h"

#include <QPointer>

#include <optional>

class PreferencesViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SegmentedPicker;

// A plug-in's runtime: health, failures, call metrics and captured output, with a restart.
class PluginRuntimeSheet : public PluginSheet
{
    Q_OBJECT
public:
    enum class RuntimePane { status, logs };

    PluginRuntimeSheet(QString slug, QString displayName, PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    RuntimePane pane() const { return m_pane; }
    void setPane(RuntimePane pane);
    const std::optional<PluginRuntimeInfo>& runtime() const { return m_runtime; }
    const QStringList& logs() const { return m_logs.logs; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> loadError() const { return m_loadError; }
    bool isRestarting() const { return m_isRestarting; }
    bool isRefreshingLogs() const { return m_isRefreshingLogs; }
    std::optional<QString> actionMessage() const { return m_actionMessage; }
    std::optional<QString> actionError() const { return m_actionError; }
    QString subtitle() const;
    QString captureLine() const;
    QString stateLine() const;

    void loadRuntime();
    void refreshLogs();
    void restartRuntime();

private:
    void firstShown() override { loadRuntime(); }
    QCoro::Task<> runLoad(CancelToken token);
    QCoro::Task<PaneActionEnd> runRestart(CancelToken token);
    QCoro::Task<PaneActionEnd> runRefresh(CancelToken token);
    void rebuild();
    QWidget* statusPane(QWidget* parent);
    QWidget* logsPane(QWidget* parent);

    RuntimePane m_pane = RuntimePane::status;
    std::optional<PluginRuntimeInfo> m_runtime;
    // The captured output shown: the status report's, then each refresh's.
    PluginRuntimeLogs m_logs;
    bool m_isLoading = true;
    std::optional<QString> m_loadError;
    bool m_isRestarting = false;
    bool m_isRefreshingLogs = false;
    std::optional<QString> m_actionMessage;
    std::optional<QString> m_actionError;

    QLabel* m_subtitle = nullptr;
    SegmentedPicker* m_picker = nullptr;
    QVBoxLayout* m_area = nullptr;
    QPointer<QWidget> m_content;
    QPushButton* m_restart = nullptr;

    OwnedTask m_loadTask;
    PaneAction* m_refreshAction = nullptr;
    PaneAction* m_restartAction = nullptr;
};
