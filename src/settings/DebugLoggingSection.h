#pragma once

#include "platform/OwnedTask.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>

#include <list>
#include <memory>
#include <optional>

class PreferencesViewModel;
class QCheckBox;


// The General pane's "Debug" section: the backend's debug logging ("_config_debug_enabled"),
// switched on only after the owner's password, every time; failures end in an alert.
class DebugLoggingSection : public QGroupBox
{
    Q_OBJECT
public:
    explicit DebugLoggingSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    // Shows the stored value without asking or saving; the switch works only once this has run.
    void load(bool enabled);
    void setEditable(bool editable);

    QCheckBox* debugSwitch() const { return m_switch; }
    bool isSaving() const { return m_saving; }
    // The failure alert while it is open.
    QMessageBox* alert() const { return m_alert; }

signals:
    void finished();

private:
    struct AuthOutcome
    {
        bool granted = false;
        std::optional<QString> message;
    };
    static QCoro::Task<AuthOutcome> authenticateForDebugEnable(CancelToken token);
    void setDebugLogging(bool enabled);
    void showSwitch(bool on);
    void showAlert(const QString& message);
    void refreshEnabled();

    QPointer<PreferencesViewModel> m_viewModel;
    bool m_loaded = false;
    bool m_editable = true;
    bool m_saving = false;
    QCheckBox* m_switch = nullptr;
    QPointer<QMessageBox> m_alert;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
