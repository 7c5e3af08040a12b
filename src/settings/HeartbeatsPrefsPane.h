#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class BackgroundListBox;
class DeclaredPreferences;
class PreferencesViewModel;
class QCheckBox;
class QPushButton;
class QSpinBox;

// Settings pane of the "heartbeats" entry ("Background"): continuity prompts, the standard
// heartbeat interval, the watchlist and feed monitors with their lists, and follow-ups after
// downloads. Filling the controls from the store writes nothing; the controls that write wait
// for the store's first load.
class HeartbeatsPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    HeartbeatsPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    // An interval stored as a number (its whole value); nothing for anything else.
    static std::optional<qint64> storedInterval(const QJsonValue& value);
    // The "_config_heartbeat" section the pane writes for these control values.
    static QJsonObject heartbeatSection(int standard, bool collectorOn, int collector, bool feedsOn, int feeds);

    void loadHeartbeatSettings();
    void saveHeartbeatSettings();

    QCheckBox* idleTickSwitch() const { return m_idleTick; }
    QSpinBox* standardInterval() const { return m_standard; }
    QCheckBox* collectorSwitch() const { return m_collectorOn; }
    QSpinBox* collectorInterval() const { return m_collector; }
    QCheckBox* feedsSwitch() const { return m_feedsOn; }
    QSpinBox* feedsInterval() const { return m_feeds; }
    QCheckBox* pipelineSwitch() const { return m_pipeline; }
    QPushButton* saveButton() const { return m_save; }
    BackgroundListBox* watchlistBox() const { return m_watchlist; }

signals:
    void listsReloaded();

protected:
    void reload() override { loadHeartbeatSettings(); }
    void showEvent(QShowEvent* event) override;

private:
    void reloadLists();
    void refreshMonitors();
    bool storeLoaded() const;

    QPointer<PreferencesViewModel> m_viewModel;
    DeclaredPreferences* m_preferences = nullptr;
    QCheckBox* m_idleTick = nullptr;
    QSpinBox* m_standard = nullptr;
    QCheckBox* m_collectorOn = nullptr;
    QSpinBox* m_collector = nullptr;
    QCheckBox* m_feedsOn = nullptr;
    QSpinBox* m_feeds = nullptr;
    QCheckBox* m_pipeline = nullptr;
    QPushButton* m_save = nullptr;
    BackgroundListBox* m_watchlist = nullptr;
    BackgroundListBox* m_feedList = nullptr;
    // Declared last: cancelled before the rest goes.
    OwnedTask m_reload;
};
