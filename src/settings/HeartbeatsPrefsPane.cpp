#include "settings/HeartbeatsPrefsPane.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesViewModel.h"
#include "platform/Notifications.h"
#include "settings/BackgroundListBox.h"
#include "settings/PrefsFormText.h"

#include <QLabel>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

const QString kHeartbeatKey = QStringLiteral("_config_heartbeat");
const QString kIdleTickKey = QStringLiteral("idle_in_chat_tick_enabled");
const QString kPipelineSection = QStringLiteral("_config_deliverable_pipeline");
// The section's controls; a monitor's switch and interval show one stored key.
const QString kStandardName = QStringLiteral("standard");
const QString kCollectorOnName = QStringLiteral("collector_on");
const QString kCollectorName = QStringLiteral("collector");
const QString kFeedsOnName = QStringLiteral("feeds_on");
const QString kFeedsName = QStringLiteral("feeds");

// A control of the heartbeat section shown from `key`: an interval (as stored, else 60), a
// monitor's interval (60 too while it is zero, the monitor off) or, given a label, a monitor's
// switch (on while its interval is not zero). Each edit saves the whole section.
PreferenceDeclaration heartbeatDeclaration(const QString& name, const QString& key, bool monitor,
                                           const QString& switchLabel = QString())
{
    const bool isSwitch = !switchLabel.isEmpty();
    PreferenceDeclaration declaration{key, isSwitch ? QJsonValue(false) : QJsonValue(60), switchLabel};
    declaration.section = kHeartbeatKey;
    declaration.name = name;
    declaration.savesEveryValue = true;
    declaration.read = [monitor, isSwitch](const QJsonValue& stored) -> QJsonValue {
        const std::optional<qint64> minutes = HeartbeatsPrefsPane::storedInterval(stored);
        if (isSwitch)
            return minutes.value_or(0) != 0;
        if (!minutes || (monitor && *minutes == 0))
            return QJsonValue(QJsonValue::Undefined);
        return *minutes;
    };
    return declaration;
}

// An interval's stepper, in steps of its minimum. Loaded values outside the range are shown as
// stored; a step never leaves the range.
QSpinBox* heartbeatStepper(DeclaredPreferences* preferences, const QString& name, const QString& key, bool monitor,
                           int minimum, const QString& prefix)
{
    preferences->add(heartbeatDeclaration(name, key, monitor));
    const auto clamped = [preferences, name, minimum](const QJsonValue& value) {
        preferences->set(name, qBound(qint64(minimum), value.toInteger(), qint64(1440)));
    };
    return declaredSpinBox(preferences, name, nullptr,
                           {.disabledUntilLoaded = true,
                            .minimum = -1000000,
                            .maximum = 1000000,
                            .step = double(minimum),
                            .prefix = prefix,
                            .suffix = QStringLiteral(" min"),
                            .edited = clamped});
}

// A monitor's group: its switch, its interval, its list and what it does.
QGroupBox* heartbeatMonitorGroup(const QString& title, QCheckBox* monitor, QSpinBox* interval, QWidget* list,
                                 const QString& help, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(monitor);
    layout->addWidget(interval, 0, Qt::AlignLeft);
    layout->addWidget(list);
    layout->addWidget(PrefsFormText::help(help, group));
    return group;
}

} // namespace

HeartbeatsPrefsPane::HeartbeatsPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment&, QWidget* parent)
    : PreferencesPage(PreferencesPane::Heartbeats, parent), m_viewModel(viewModel),
      m_preferences(new DeclaredPreferences(viewModel, this))
{
    setObjectName(QStringLiteral("HeartbeatsPrefsPane"));
    PreferenceDeclaration pipeline{QStringLiteral("enabled"), true, tr("Suggest follow-ups after downloads")};
    pipeline.section = kPipelineSection;
    // A stored number counts as on unless it is zero.
    pipeline.read = [](const QJsonValue& stored) -> QJsonValue {
        if (stored.isDouble())
            return qint64(stored.toDouble()) != 0;
        return stored.isBool() ? stored : QJsonValue(QJsonValue::Undefined);
    };
    const QString collectorKey = QStringLiteral("collector_interval_minutes");
    const QString feedsKey = QStringLiteral("feeds_check_interval_minutes");
    m_preferences->saveTogether({kStandardName, kCollectorOnName, kCollectorName, kFeedsOnName, kFeedsName}, [this] {
        const auto minutes = [this](const QString& name) { return m_preferences->value(name).toInt(); };
        const auto on = [this](const QString& name) { return m_preferences->value(name).toBool(); };
        const QJsonObject section = heartbeatSection(minutes(kStandardName), on(kCollectorOnName), minutes(kCollectorName),
                                                     on(kFeedsOnName), minutes(kFeedsName));
        return QJsonObject{{kHeartbeatKey, section}};
    });
    const auto [scroll, content, column] = makePreferencesPageFrame(this);

    auto* continuity = new QGroupBox(tr("Continuity"), content);
    auto* continuityLayout = new QVBoxLayout(continuity);
    m_idleTick = declaredCheckBox(m_preferences, {kIdleTickKey, true, tr("Continuity prompts when idle")}, continuity,
                                  {.disabledUntilLoaded = true});
    continuityLayout->addWidget(m_idleTick);
    continuityLayout->addWidget(PrefsFormText::help(
        tr("When enabled, Kavo may send itself an internal prompt and run the main agent after the chat thread has been "
           "quiet for a while. Disable to prevent any automatic continuity runs in the foreground chat."),
        continuity));
    column->addWidget(continuity);

    auto* intervals = new QGroupBox(tr("Intervals"), content);
    auto* intervalsLayout = new QVBoxLayout(intervals);
    m_standard = heartbeatStepper(m_preferences, kStandardName, QStringLiteral("standard_interval_minutes"), false, 1,
                                  tr("Standard interval: "));
    intervalsLayout->addWidget(m_standard, 0, Qt::AlignLeft);
    column->addWidget(intervals);

    const auto monitorSwitch = [this](const QString& name, const QString& key, const QString& label) {
        return declaredCheckBox(m_preferences, heartbeatDeclaration(name, key, true, label), nullptr,
                                {.disabledUntilLoaded = true});
    };
    m_collectorOn = monitorSwitch(kCollectorOnName, collectorKey, tr("Enable watchlist monitoring"));
    m_collector = heartbeatStepper(m_preferences, kCollectorName, collectorKey, true, 30, tr("Check interval: "));
    m_watchlist = new BackgroundListBox(BackgroundListBox::Kind::Watchlist, viewModel);
    column->addWidget(heartbeatMonitorGroup(
        tr("Watchlist (collector)"), m_collectorOn, m_collector, m_watchlist,
        tr("When enabled, Kavo periodically re-fetches each URL and surfaces suggested follow-ups in Activity \u2192 On my "
           "mind when content changes."),
        content));

    m_feedsOn = monitorSwitch(kFeedsOnName, feedsKey, tr("Enable feeds monitoring"));
    m_feeds = heartbeatStepper(m_preferences, kFeedsName, feedsKey, true, 30, tr("Check interval: "));
    m_feedList = new BackgroundListBox(BackgroundListBox::Kind::Feeds, viewModel);
    column->addWidget(heartbeatMonitorGroup(
        tr("RSS / Atom Feeds"), m_feedsOn, m_feeds, m_feedList,
        tr("When enabled, Kavo checks subscribed feeds periodically and surfaces relevant items in Activity \u2192 On my mind."),
        content));

    auto* downloads = new QGroupBox(tr("After downloads"), content);
    auto* downloadsLayout = new QVBoxLayout(downloads);
    m_pipeline = declaredCheckBox(m_preferences, std::move(pipeline), downloads, {.disabledUntilLoaded = true});
    downloadsLayout->addWidget(m_pipeline);
    downloadsLayout->addWidget(PrefsFormText::help(
        tr("When a download finishes, use Add to Vault on the chat card. With this on, Kavo may also suggest studying in "
           "your Library or saving captions in Activity \u2192 On my mind."),
        downloads));
    column->addWidget(downloads);

    m_save = new QPushButton(tr("Save Background Settings"), content);
    column->addWidget(m_save, 0, Qt::AlignLeft);
    column->addStretch(1);

    // After the switch's own save.
    connect(m_idleTick, &QCheckBox::toggled, this,
            [] { Notifications::post(KavoNotification::idleTickConfigChanged); });
    for (QCheckBox* monitor : {m_collectorOn, m_feedsOn})
        connect(monitor, &QCheckBox::toggled, this, &HeartbeatsPrefsPane::refreshMonitors);
    connect(m_save, &QPushButton::clicked, this, &HeartbeatsPrefsPane::saveHeartbeatSettings);

    reloadFrom(m_viewModel);
    if (m_viewModel) {
        // The lists follow the store's first load too; a showing reloads them whatever the store does.
        connect(m_viewModel, &PreferencesViewModel::isLoadingChanged, this, [this] {
            if (!m_viewModel->isLoading())
                reloadLists();
        });
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this, &HeartbeatsPrefsPane::loadHeartbeatSettings);
    }
    refreshMonitors();
    loadHeartbeatSettings();
}

std::optional<qint64> HeartbeatsPrefsPane::storedInterval(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return qint64(value.toDouble());
}

QJsonObject HeartbeatsPrefsPane::heartbeatSection(int standard, bool collectorOn, int collector, bool feedsOn, int feeds)
{
    return QJsonObject{{QStringLiteral("standard_interval_minutes"), standard},
                       {QStringLiteral("memory_maintenance_interval_minutes"), 360},
                       {QStringLiteral("notification_sound"), true},
                       {QStringLiteral("collector_interval_minutes"), collectorOn ? collector : 0},
                       {QStringLiteral("feeds_check_interval_minutes"), feedsOn ? feeds : 0}};
}

void HeartbeatsPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reloadLists();
}

void HeartbeatsPrefsPane::reloadLists()
{
    m_reload.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.task(m_feedList->load(token));
        co_await token.task(m_watchlist->load(token));
        emit listsReloaded();
    });
}

void HeartbeatsPrefsPane::refreshMonitors()
{
    m_collector->setVisible(m_collectorOn->isChecked());
    m_feeds->setVisible(m_feedsOn->isChecked());
    m_watchlist->setMonitoringEnabled(m_collectorOn->isChecked());
}

bool HeartbeatsPrefsPane::storeLoaded() const
{
    return m_viewModel && m_viewModel->preferencesLoadToken() > 0;
}

void HeartbeatsPrefsPane::loadHeartbeatSettings()
{
    m_save->setEnabled(storeLoaded());
    if (!storeLoaded())
        return;
    // The controls show the stored values without saving them.
    m_preferences->load();
    refreshMonitors();
}

void HeartbeatsPrefsPane::saveHeartbeatSettings()
{
    if (storeLoaded())
        m_preferences->saveShown(kStandardName);
}
