#include "kanban/KanbanPrefsPane.h"
#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"

#include "app/PreferencesViewModel.h"
#include "app/PreferencesPageFrame.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "kanban/NamedJobsPrefsSection.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

const QString kKanbanConfigKey = QStringLiteral("_config_kanban");

QLabel* kanbanPrefsFooter(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(KavoFonts::caption(parent->font()));
    ThemeLookup::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    return label;
}

} // namespace

const QList<KanbanPrefsPane::LimitSetting>& KanbanPrefsPane::limitSettings()
{
    static const QList<LimitSetting> settings{
        {"tick_seconds", "Tick interval (seconds)", 1, 600, 5,
         "How often the dispatcher claims/promotes/drains. Lower = snappier, higher = lower CPU."},
        {"default_claim_ttl_seconds", "Claim TTL (seconds)", 30, 86400, 900,
         "In_progress claims older than this are reclaimed as crashed."},
        {"default_deadline_seconds", "Default deadline (seconds, 0 = none)", 0, 604800, 0,
         "Global cap on overall task lifetime; per-task deadlines override."},
        {"failure_limit", "Failure limit", 1, 50, 3,
         "Consecutive non-terminal failures before the circuit-breaker trips to gave_up."},
        {"retry_backoff_base_seconds", "Retry backoff base (seconds, 0 = off)", 0, 3600, 30,
         "Delay before reclaim after a retryable failure; doubles each failure until the cap. Cap must be \u2265 base."},
        {"retry_backoff_cap_seconds", "Retry backoff cap (seconds)", 0, 86400, 900,
         "Maximum wait before reclaim after a retryable failure. Must be \u2265 base."},
        {"retention_days", "Retention (days)", 1, 365, 14, "Done/cancelled tasks older than this are pruned."},
        {"max_runs_per_task", "Max runs per task", 1, 1000, 50, "Older non-first runs above this cap are trimmed."},
        {"max_active_tasks_per_tenant", "Active tasks per tenant", 1, 10000, 50,
         "Backpressure cap on active (non-terminal) tasks per tenant."},
        {"max_active_tasks_global", "Active tasks global", 1, 100000, 200, "Backpressure cap across all tenants."},
        {"create_rate_per_minute_per_tenant", "Creates per minute per tenant", 1, 10000, 60,
         "Token-bucket throttle on kanban_create_task."},
    };
    return settings;
}

const QList<QPair<QString, qint64>>& KanbanPrefsPane::concurrencyProfiles()
{
    static const QList<QPair<QString, qint64>> profiles{
        {"general", 3}, {"research", 2}, {"web_research_light", 3}, {"extraction", 2},
        {"code_readonly", 4}, {"ops_cautious", 1}, {"bash", 1}, {"triage", 1},
    };
    return profiles;
}

std::optional<qint64> KanbanPrefsPane::integerValue(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
            return std::nullopt;
        return qint64(std::trunc(number));
    }
    if (value.isString()) {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok);
        if (decimal.match(text).hasMatch() && ok)
            return parsed;
    }
    return std::nullopt;
}

KanbanPrefsPane::KanbanPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : PreferencesPage(PreferencesPane::Kanban, parent), m_viewModel(viewModel), m_environment(environment),
      m_preferences(new DeclaredPreferences(viewModel, this))
{
    setObjectName(QStringLiteral("KanbanPrefsPane"));
    const PreferencesPageFrame page = makePreferencesPageFrame(this);
    m_controls = page.content;
    QVBoxLayout* column = page.column;

    auto* kanban = new QGroupBox(tr("Kanban"), m_controls);
    auto* kanbanLayout = new QVBoxLayout(kanban);
    // Each switch writes the whole section with its key replaced, as the steppers do.
    const auto kanbanSwitch = [this](const QString& key, bool fallback, const QString& label, const QString& help,
                                     QWidget* parent) {
        PreferenceDeclaration declaration{key, fallback, label, PreferenceDeclaration::Saving::Awaited};
        declaration.section = kKanbanConfigKey;
        declaration.sectionWrite = PreferenceDeclaration::SectionWrite::WholeSection;
        QCheckBox* box = declaredCheckBox(m_preferences, std::move(declaration), parent);
        box->setToolTip(help);
        return box;
    };
    m_enabled = kanbanSwitch(QStringLiteral("enabled"), true, tr("Kanban enabled"),
                             tr("Master kill switch. When off, create_task raises and the dispatcher does not start."), kanban);
    m_offCaption = new QLabel(tr("Kanban is off. Tasks cannot be created and the dispatcher is idle."), kanban);
    m_offCaption->setWordWrap(true);
    setTextColor(m_offCaption, KavoSystemColors::orange(ThemeLookup::currentAppearance()));
    kanbanLayout->addWidget(m_enabled);
    kanbanLayout->addWidget(m_offCaption);
    kanbanLayout->addWidget(kanbanPrefsFooter(
        tr("Durable task board shared across agents. Tasks live in standin.db and are claimed atomically by the dispatcher."),
        kanban));
    column->addWidget(kanban);

    auto* mesh = new QGroupBox(tr("Mesh Delegation"), m_controls);
    auto* meshLayout = new QVBoxLayout(mesh);
    const QList<std::array<QString, 3>> meshRows{
        {"mesh_eligible_agent_creation", tr("Allow agents to tag tasks mesh-eligible"),
         tr("When off, only operators (REST/MCP) can mark tasks mesh-eligible. When on, the agent-tier kanban_create_task tool can too.")},
        {"surface_mesh_inbound", tr("Surface inbound mesh delegations on the board"),
         tr("When on, inbound mesh task_delegate messages create a kanban row (assignee=mesh-inbound, status=blocked) for review before running.")},
    };
    for (const auto& row : meshRows) {
        QCheckBox* box = kanbanSwitch(row[0], false, row[1], row[2], mesh);
        meshLayout->addWidget(box);
        m_meshSwitches.insert(row[0], box);
    }
    meshLayout->addWidget(kanbanPrefsFooter(
        tr("Plan B consultative mesh: this computer claims tasks locally first, only routing to a trusted peer when local capacity is full."),
        mesh));
    column->addWidget(mesh);

    auto* limits = new QGroupBox(tr("Limits && Lifecycle"), m_controls);
    auto* limitGrid = new QGridLayout(limits);
    int line = 0;
    for (const LimitSetting& setting : limitSettings()) {
        auto* label = new QLabel(setting.label, limits);
        label->setToolTip(setting.help);
        auto* stepper = new QSpinBox(limits);
        stepper->setRange(int(setting.minimum), int(setting.maximum));
        stepper->setToolTip(setting.help);
        stepper->setAccessibleName(setting.label);
        stepper->setKeyboardTracking(false);
        const LimitSetting copy = setting;
        connect(stepper, &QSpinBox::valueChanged, this,
                [this, copy](int value) { saveLimit(copy.key, copy.minimum, copy.maximum, value); });
        limitGrid->addWidget(label, line, 0);
        limitGrid->addWidget(stepper, line, 1);
        m_limitSteppers.insert(setting.key, stepper);
        ++line;
    }
    limitGrid->setColumnStretch(0, 1);
    column->addWidget(limits);

    auto* concurrency = new QGroupBox(tr("Per-profile Concurrency"), m_controls);
    auto* concurrencyGrid = new QGridLayout(concurrency);
    line = 0;
    for (const auto& profile : concurrencyProfiles()) {
        auto* label = new QLabel(profile.first, concurrency);
        label->setMinimumWidth(160);
        auto* stepper = new QSpinBox(concurrency);
        stepper->setRange(0, 32);
        stepper->setFixedWidth(160);
        stepper->setAccessibleName(profile.first);
        stepper->setKeyboardTracking(false);
        const QString name = profile.first;
        connect(stepper, &QSpinBox::valueChanged, this, [this, name](int value) { saveConcurrency(name, value); });
        concurrencyGrid->addWidget(label, line, 0);
        concurrencyGrid->addWidget(stepper, line, 2);
        m_concurrencySteppers.insert(profile.first, stepper);
        ++line;
    }
    concurrencyGrid->setColumnStretch(1, 1);
    concurrencyGrid->addWidget(kanbanPrefsFooter(
        tr("Maximum simultaneous workers per assignee profile. Profiles not listed here default to 1 concurrent worker."),
        concurrency), line, 0, 1, 3);
    column->addWidget(concurrency);

    m_extraSections = new QVBoxLayout;
    column->addLayout(m_extraSections);
    m_namedJobs = new NamedJobsPrefsSection(
        m_viewModel, [this](const QString& status) { setLocalStatus(status); }, m_controls);
    m_extraSections->addWidget(m_namedJobs);
    m_status = new QLabel(m_controls);
    m_status->setObjectName(QStringLiteral("KanbanPrefsStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(KavoFonts::caption(font()));
    ThemeLookup::bindTheme(m_status, [status = m_status](const KavoTheme& theme) { setTextColor(status, theme.ink.secondary); });
    m_status->hide();
    column->addWidget(m_status);
    column->addStretch(1);

    connect(m_preferences, &DeclaredPreferences::changed, this,
            [this] { m_offCaption->setVisible(!m_preferences->value(kKanbanConfigKey + QStringLiteral(".enabled")).toBool()); });
    // Reported only once the backend has taken it.
    connect(m_preferences, &DeclaredPreferences::saveFinished, this, [this](const QString&, bool accepted) {
        setLocalStatus(accepted ? QStringLiteral("Saved.") : tr("Could not save the Kanban settings."));
        refresh();
    });
    if (m_viewModel) {
        connect(m_viewModel, &PreferencesViewModel::prefsChanged, this, &KanbanPrefsPane::refresh);
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this, &KanbanPrefsPane::refresh);
    }
    refresh();
}

QJsonObject KanbanPrefsPane::section() const
{
    return m_viewModel ? m_viewModel->preferenceValue(kKanbanConfigKey) : QJsonObject();
}

bool KanbanPrefsPane::boolSetting(const QString& key, bool fallback) const
{
    const QJsonValue value = section().value(key);
    return value.isBool() ? value.toBool() : fallback;
}

qint64 KanbanPrefsPane::intSetting(const QString& key, qint64 fallback) const
{
    return integerValue(section().value(key)).value_or(fallback);
}

qint64 KanbanPrefsPane::concurrencyValue(const QString& profile) const
{
    qint64 fallback = 1;
    for (const auto& known : concurrencyProfiles()) {
        if (known.first == profile)
            fallback = known.second;
    }
    return integerValue(section().value(QStringLiteral("concurrency")).toObject().value(profile)).value_or(fallback);
}

void KanbanPrefsPane::refresh()
{
    // Until the stored section has been read, a change would write defaults over it.
    const bool loaded = m_viewModel && m_viewModel->preferencesLoadToken() > 0;
    m_controls->setEnabled(loaded);
    m_preferences->load();
    m_offCaption->setVisible(!boolSetting(QStringLiteral("enabled"), true));
    for (const LimitSetting& setting : limitSettings()) {
        QSpinBox* stepper = m_limitSteppers.value(setting.key);
        const QSignalBlocker block(stepper);
        stepper->setValue(int(qBound(setting.minimum, intSetting(setting.key, setting.defaultValue), setting.maximum)));
    }
    for (const auto& profile : concurrencyProfiles()) {
        QSpinBox* stepper = m_concurrencySteppers.value(profile.first);
        const QSignalBlocker block(stepper);
        stepper->setValue(int(qBound(qint64(0), concurrencyValue(profile.first), qint64(32))));
    }
}

void KanbanPrefsPane::setLocalStatus(const QString& status)
{
    m_localStatus = status;
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
}

void KanbanPrefsPane::saveSection(const QJsonObject& section, const QString& status)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    m_saves.remove_if([](const std::unique_ptr<OwnedTask>& save) { return !save->isRunning(); });
    auto& save = m_saves.emplace_back(std::make_unique<OwnedTask>());
    const QJsonObject changes{{kKanbanConfigKey, section}};
    save->start([this, model, changes, status](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> saving = model->saveAndWait(token, changes);
        const bool saved = co_await token.task(std::move(saving));
        // Reported only once the backend has taken it.
        setLocalStatus(saved ? status : tr("Could not save the Kanban settings."));
        refresh();
    });
}

void KanbanPrefsPane::saveLimit(const QString& key, qint64 minimum, qint64 maximum, qint64 value)
{
    qint64 clamped = qBound(minimum, value, maximum);
    QJsonObject current = section();
    if (key == QLatin1String("retry_backoff_cap_seconds"))
        clamped = qMax(clamped, intSetting(QStringLiteral("retry_backoff_base_seconds"), 30));
    if (key == QLatin1String("retry_backoff_base_seconds")
        && intSetting(QStringLiteral("retry_backoff_cap_seconds"), 900) < clamped)
        current.insert(QStringLiteral("retry_backoff_cap_seconds"), clamped);
    current.insert(key, clamped);
    if (QSpinBox* stepper = m_limitSteppers.value(key)) {
        const QSignalBlocker block(stepper);
        stepper->setValue(int(clamped));
    }
    saveSection(current, QStringLiteral("Saved %1 = %2.").arg(key).arg(clamped));
}

void KanbanPrefsPane::saveConcurrency(const QString& profile, qint64 count)
{
    const qint64 clamped = qBound(qint64(0), count, qint64(32));
    QJsonObject current = section();
    QJsonObject counts = current.value(QStringLiteral("concurrency")).toObject();
    counts.insert(profile, clamped);
    current.insert(QStringLiteral("concurrency"), counts);
    saveSection(current, QStringLiteral("Saved concurrency.%1 = %2.").arg(profile).arg(clamped));
}
