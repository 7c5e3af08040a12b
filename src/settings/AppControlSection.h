#pragma once

#include <QGroupBox>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <deque>

class DeclaredPreferences;
class PaneAction;
class PreferencesViewModel;
class QCheckBox;
class QLabel;

// The access pane's "App Control" section: the master switch "allow_app_automation" (switched on
// only after the owner's password, through the capability switch) and one switch per application
// ("app_control_…"); four of them need the master switch.
class AppControlSection : public QGroupBox
{
    Q_OBJECT
public:
    struct AppSwitch
    {
        QString key;
        QString name;
        QString symbol;
        bool fallback;
        bool needsMaster;
    };
    static const QList<AppSwitch>& appSwitches();

    explicit AppControlSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    // Shows the stored values without saving; the master switch is left alone while an enable runs.
    void load();

    QCheckBox* masterSwitch() const { return m_master; }
    QCheckBox* appSwitch(const QString& key) const { return m_apps.value(key); }
    QLabel* enableError() const { return m_enableError; }
    QLabel* masterNote() const { return m_note; }
    bool isEnabling() const { return m_enableInFlight; }

signals:
    void changeFinished();

private:
    void masterEdited(bool on);
    void appEdited(const AppSwitch& app, bool on);
    void saveEnded(const QString& key, bool accepted);
    void refreshEnabled();

    QPointer<PreferencesViewModel> m_viewModel;
    bool m_enableInFlight = false;
    // What the switches show: the master switch, then one per app in appSwitches()' order.
    bool m_masterOn = false;
    std::deque<bool> m_appsOn;
    DeclaredPreferences* m_preferences = nullptr;
    QCheckBox* m_master = nullptr;
    QLabel* m_enableError = nullptr;
    QLabel* m_note = nullptr;
    QHash<QString, QCheckBox*> m_apps;
    // The enable and the reloads after a refused save; they may overlap.
    PaneAction* m_runs = nullptr;
};
