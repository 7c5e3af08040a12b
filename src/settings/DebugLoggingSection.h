#pragma once

#include "app/PaneAlert.h"
#include "platform/OwnedTask.h"

#include <QGroupBox>
#include <QMessageBox>

#include <optional>

class DeclaredPreferences;
class PreferencesViewModel;
class QCheckBox;

// The General pane's "Debug" section: the backend's debug logging ("_config_debug_enabled"),
// switched on only after the owner's password, every time; failures end in an alert.
class DebugLoggingSection : public QGroupBox
{
    Q_OBJECT
public:
    explicit DebugLoggingSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    // Shows the stored value without asking or saving; the switch works only once the store
    // has loaded.
    void load();

    QCheckBox* debugSwitch() const { return m_switch; }
    bool isSaving() const;
    // The failure alert while it is open.
    QMessageBox* alert() const;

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
    void showAlert(const QString& message);

    DeclaredPreferences* m_preferences = nullptr;
    QCheckBox* m_switch = nullptr;
    PaneAlert m_alert;
    PaneAlertPresenter m_presenter;
    // Declared last: cancelled before the rest goes.
    OwnedTask m_authentication;
};
