#include "settings/HeartbeatsPrefsPane.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesPane.h"
#include "app/PreferencesViewModel.h"
#include "app/PrefsPaneHeader.h"
#include "platform/NotificationCenter.h"
#include "settings/BackgroundListBox.h"
#include "settings/PrefsFormText.h"

#include <QLabel>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const QString kHeartbeatKey = QStringLiteral("_config_heartbeat");
const QString kIdleTickKey = QStringLiteral("idle_in_chat_tick_enabled");
const QString kPipelineSection = QStringLiteral("_config_deliverable_pipeline");
const QString kPipelineKey = kPipelineSection + QStringLiteral(".enabled");

QSpinBox* heartbeatStepper(int minimum, int maximum, int step, const QString& prefix, QWidget* parent)
{
    auto* stepper = new QSpinBox(parent);
    // Loaded values outside the range are shown as stored.
    stepper->setRange(qMin(minimum, -1000000), qMax(maximum, 1000000));
    stepper->setSingleStep(step);
    stepper->setPrefix(prefix);
    stepper->setSuffix(QStringLiteral(" min"));
    stepper->setKeyboardTracking(false);
    stepper->setProperty("stepMinimum", minimum);
    stepper->setProperty("stepMaximum", maximum);
    return stepper;
}

// A step never leaves the stepper's own range, whatever value was loaded.
void clampHeartbeatStep(QSpinBox* stepper, int value)
{
    const int minimum = stepper->property("stepMinimum").toInt();
    const int maximum = stepper->property("stepMaximum").toInt();
    if (value < minimum || value > maximum) {
        const QSignalBlocker block(stepper);
        stepper->setValue(qBound(minimum, value, maximum));
    }
}

// A monitor's group: its switch, its interval (60 until loaded), its list and what it does.
QGroupBox* heartbeatMonitorGroup(const QString& title, QCheckBox* monitor, QSpinBox* interval, QWidget* list,
                                 const QString& help, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(group);
    interval->setValue(60);
    layout->addWidget(monitor);
    layout->addWidget(interval, 0, Qt::AlignLeft);
    layout->addWidget(list);
    layout->addWidget(PrefsFormText::help(help, group));
    return group;
}

} // namespace

HeartbeatsPrefsPane::HeartbeatsPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_environment(environment),
      m_preferences(new DeclaredPreferences(viewModel, this))
{
    setObjectName(QStringLiteral("HeartbeatsPrefsPane"));
    m_preferences->add({kIdleTickKey, true, tr("Continuity prompts when idle")}, m_idleTickOn);
    PreferenceDeclaration pipeline{QStringLiteral("enabled"), true, tr("Suggest follow-ups after downloads")};
    pipeline.section = kPipelineSection;
    // A stored number counts as on unless it is zero.
    pipeline.read = [](const QJsonValue& stored) -> QJsonValue {
        if (stored.isDouble())
            return qint64(stored.toDouble()) != 0;
        return stored.isBool() ? stored : QJsonValue(QJsonValue::Undefined);
    };
    m_preferences->add(std::move(pipeline), m_pipelineOn);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new PrefsPaneHeader(PreferencesPane(PreferencesPane::Heartbeats).title(), this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(14);

    auto* continuity = new QGroupBox(tr("Continuity"), content);
    auto* continuityLayout = new QVBoxLayout(continuity);
    m_idleTick = declaredCheckBox(m_preferences, kIdleTickKey, continuity, {.disabledUntilLoaded = true});
    continuityLayout->addWidget(m_idleTick);
    continuityLayout->addWidget(PrefsFormText::help(
        tr("When enabled, Kavo may send itself an internal prompt and run the main agent after the chat thread has been "
           "quiet for a while. Disable to prevent any automatic continuity runs in the foreground chat."),
        continuity));
    column->addWidget(continuity);

    auto* intervals = new QGroupBox(tr("Intervals"), content);
    auto* intervalsLayout = new QVBoxLayout(intervals);
    m_standard = heartbeatStepper(1, 1440, 1, tr("Standard interval: "), intervals);
    m_standard->setValue(60);
    intervalsLayout->addWidget(m_standard, 0, Qt::AlignLeft);
    column->addWidget(intervals);

    m_collectorOn = new QCheckBox(tr("Enable watchlist monitoring"));
    m_collector = heartbeatStepper(30, 1440, 30, tr("Check interval: "), nullptr);
    m_watchlist = new BackgroundListBox(BackgroundListBox::Kind::Watchlist, viewModel);
    column->addWidget(heartbeatMonitorGroup(
        tr("Watchlist (collector)"), m_collectorOn, m_collector, m_watchlist,
        tr("When enabled, Kavo periodically re-fetches each URL and surfaces suggested follow-ups in Activity \u2192 On my "
           "mind when content changes."),
        content));

    m_feedsOn = new QCheckBox(tr("Enable feeds monitoring"));
    m_feeds = heartbeatStepper(30, 1440, 30, tr("Check interval: "), nullptr);
    m_feedList = new BackgroundListBox(BackgroundListBox::Kind::Feeds, viewModel);
    column->addWidget(heartbeatMonitorGroup(
        tr("RSS / Atom Feeds"), m_feedsOn, m_feeds, m_feedList,
        tr("When enabled, Kavo checks subscribed feeds periodically and surfaces relevant items in Activity \u2192 On my mind."),
        content));

    auto* downloads = new QGroupBox(tr("After downloads"), content);
    auto* downloadsLayout = new QVBoxLayout(downloads);
    m_pipeline = declaredCheckBox(m_preferences, kPipelineKey, downloads, {.disabledUntilLoaded = true});
    downloadsLayout->addWidget(m_pipeline);
    downloadsLayout->addWidget(PrefsFormText::help(
        tr("When a download finishes, use Add to Vault on the chat card. With this on, Kavo may also suggest studying in "
           "your Library or saving captions in Activity \u2192 On my mind."),
        downloads));
    column->addWidget(downloads);

    m_save = new QPushButton(tr("Save Background Settings"), content);
    column->addWidget(m_save, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    m_writers = {m_standard, m_collectorOn, m_collector, m_feedsOn, m_feeds, m_save};
    // After the switch's own save.
    connect(m_idleTick, &QCheckBox::toggled, this,
            [] { NotificationCenter::defaultCenter().post(KavoNotification::idleTickConfigChanged); });
    for (QSpinBox* stepper : {m_standard, m_collector, m_feeds})
        connect(stepper, &QSpinBox::valueChanged, this, [this, stepper](int value) {
            clampHeartbeatStep(stepper, value);
            saveHeartbeatSettings();
        });
    for (QCheckBox* monitor : {m_collectorOn, m_feedsOn})
        connect(monitor, &QCheckBox::toggled, this, [this] {
            refreshMonitors();
            saveHeartbeatSettings();
        });
    connect(m_save, &QPushButton::clicked, this, &HeartbeatsPrefsPane::saveHeartbeatSettings);

    if (m_viewModel) {
        connect(m_viewModel, &PreferencesViewModel::isLoadingChanged, this, [this] {
            if (m_viewModel && !m_viewModel->isLoading()) {
                loadHeartbeatSettings();
                reloadLists();
            }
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
    if (m_viewModel && !m_viewModel->isLoading())
        loadHeartbeatSettings();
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

void HeartbeatsPrefsPane::refreshEnabled()
{
    const bool loaded = m_viewModel && m_viewModel->preferencesLoadToken() > 0;
    for (QWidget* writer : m_writers)
        writer->setEnabled(loaded);
}

void HeartbeatsPrefsPane::loadHeartbeatSettings()
{
    refreshEnabled();
    PreferencesViewModel* model = m_viewModel;
    if (!model || model->preferencesLoadToken() == 0)
        return;
    // Showing the stored values is not an edit: nothing is saved while they are put in place.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* writer : m_writers)
        blockers.push_back(std::make_unique<QSignalBlocker>(writer));
    m_preferences->load();
    const QJsonObject section = model->preferenceValue(kHeartbeatKey);
    m_standard->setValue(int(storedInterval(section.value(QStringLiteral("standard_interval_minutes"))).value_or(60)));
    const qint64 collector = storedInterval(section.value(QStringLiteral("collector_interval_minutes"))).value_or(0);
    m_collectorOn->setChecked(collector != 0);
    m_collector->setValue(collector != 0 ? int(collector) : 60);
    const qint64 feeds = storedInterval(section.value(QStringLiteral("feeds_check_interval_minutes"))).value_or(0);
    m_feedsOn->setChecked(feeds != 0);
    m_feeds->setValue(feeds != 0 ? int(feeds) : 60);
    blockers.clear();
    refreshMonitors();
}

void HeartbeatsPrefsPane::saveHeartbeatSettings()
{
    if (!m_viewModel || m_viewModel->preferencesLoadToken() == 0)
        return;
    m_viewModel->savePreferences(QJsonObject{
        {kHeartbeatKey, heartbeatSection(m_standard->value(), m_collectorOn->isChecked(), m_collector->value(),
                                         m_feedsOn->isChecked(), m_feeds->value())}});
}
