#include "settings/CouncilModeSection.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "settings/PrefsFormText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kCouncilKey = QStringLiteral("_config_council");
const QString kModeKey = kCouncilKey + QStringLiteral(".mode");
const QStringList kCouncilModes{"off", "on_request", "auto_complex", "always"};

const QString kDailyName = kCouncilKey + QStringLiteral(".daily_council_cap");
const QString kHourlyName = kCouncilKey + QStringLiteral(".hourly_council_cap");
const QString kDeadlineName = kCouncilKey + QStringLiteral(".council_batch_deadline_seconds");
const QString kTranscriptName = kCouncilKey + QStringLiteral(".show_transcript_in_chat");

// An integer value, or the whole value of a number; nothing otherwise.
std::optional<qint64> councilInteger(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return qint64(std::floor(value.toDouble()));
}

// A cap of the section, shown as CouncilModeSection::read makes it.
PreferenceDeclaration councilCap(const QString& name, int CouncilModeSection::Loaded::*shown)
{
    const QJsonValue fallback = CouncilModeSection::Loaded().*shown;
    PreferenceDeclaration declaration{name.mid(kCouncilKey.size() + 1), fallback, QString(),
                                      PreferenceDeclaration::Saving::AwaitedKeepingEdit};
    declaration.section = kCouncilKey;
    declaration.readStore = [shown](const PreferencesViewModel& store) {
        return QJsonValue(CouncilModeSection::read(store.preferenceValue(kCouncilKey)).*shown);
    };
    return declaration;
}

} // namespace

CouncilModeSection::CouncilModeSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Council mode"), parent), m_presenter(QStringLiteral("councilAlwaysConfirmation")),
      m_preferences(std::make_unique<DeclaredPreferences>(viewModel))
{
    // The mode is saved alone; the store merges it into the section, keeping the caps.
    PreferenceDeclaration mode{QStringLiteral("mode"), QStringLiteral("off"), tr("When to convene"),
                               PreferenceDeclaration::Saving::Awaited};
    mode.section = kCouncilKey;
    mode.choices = kCouncilModes;
    m_preferences->add(std::move(mode), m_shownMode);
    m_preferences->add(councilCap(kDailyName, &Loaded::dailyCap));
    m_preferences->add(councilCap(kHourlyName, &Loaded::hourlyCap));
    PreferenceDeclaration deadline = councilCap(kDeadlineName, &Loaded::deadlineMinutes);
    deadline.write = [](const QJsonValue& minutes) { return QJsonValue(minutes.toInteger() * 60); };
    m_preferences->add(std::move(deadline));
    PreferenceDeclaration transcript{QStringLiteral("show_transcript_in_chat"), false,
                                     tr("Append council transcript in chat"),
                                     PreferenceDeclaration::Saving::AwaitedKeepingEdit};
    transcript.section = kCouncilKey;
    m_preferences->add(std::move(transcript));
    // The caps go in one save; a failed one keeps what the user set, and nothing is shown.
    m_preferences->saveTogether({kDailyName, kHourlyName, kDeadlineName, kTranscriptName});
    connect(m_preferences.get(), &DeclaredPreferences::saveFinished, this, &CouncilModeSection::saveFinished);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_mode = declaredComboBox(m_preferences.get(), kModeKey, this,
                              {.disabledUntilLoaded = true,
                               .disabledWhileSaving = true,
                               .choiceLabels = {tr("Off"), tr("When I ask"), tr("Suggest on hard questions"), tr("Always")},
                               .edited = [this](const QJsonValue& picked) { modePicked(picked.toString()); }});
    form->addRow(m_preferences->label(kModeKey), m_mode);
    layout->addLayout(form);
    layout->addWidget(PrefsFormText::help(
        tr("Runs Researcher (Athena) \u2192 Verifier (Themis) \u2192 Contrarian (Prometheus) before a final answer. "
           "Typically 4\u20137 model runs and may take several minutes on local MLX."),
        this));

    const DeclaredControlOptions caps{.disabledUntilLoaded = true,
                                      .disabledWhileSaving = true,
                                      .enabledWhen = [this] { return m_shownMode != QLatin1String("off"); }};
    auto makeStepper = [this, layout, caps](const QString& name, int minimum, int maximum, const QString& prefix,
                                            const QString& special, const QString& suffix) {
        DeclaredControlOptions options = caps;
        options.minimum = minimum;
        options.maximum = maximum;
        options.prefix = prefix;
        options.suffix = suffix;
        QSpinBox* stepper = declaredSpinBox(m_preferences.get(), name, this, options);
        if (!special.isEmpty())
            stepper->setSpecialValueText(prefix + special);
        layout->addWidget(stepper, 0, Qt::AlignLeft);
        return stepper;
    };
    m_daily = makeStepper(kDailyName, 0, 100, tr("Daily cap: "), tr("unlimited"), QString());
    m_hourly = makeStepper(kHourlyName, 0, 50, tr("Hourly cap: "), tr("unlimited"), QString());
    m_deadline = makeStepper(kDeadlineName, 1, 1440, tr("Batch time limit: "), QString(), tr(" min"));
    layout->addWidget(declaredCheckBox(m_preferences.get(), kTranscriptName, this, caps));
    layout->addWidget(PrefsFormText::help(
        tr("Caps apply across all conversations. Set to 0 for unlimited. The time limit cancels in-flight councils and "
           "surfaces a clear message."),
        this));
}

CouncilModeSection::~CouncilModeSection() = default;

CouncilModeSection::Loaded CouncilModeSection::read(const QJsonObject& council)
{
    Loaded loaded;
    const QJsonValue mode = council.value(QStringLiteral("mode"));
    loaded.mode = mode.isString() && kCouncilModes.contains(mode.toString()) ? mode.toString() : QStringLiteral("off");
    loaded.dailyCap = int(qBound(qint64(0), councilInteger(council.value(QStringLiteral("daily_council_cap"))).value_or(10), qint64(100)));
    loaded.hourlyCap = int(qBound(qint64(0), councilInteger(council.value(QStringLiteral("hourly_council_cap"))).value_or(4), qint64(50)));
    const qint64 seconds = councilInteger(council.value(QStringLiteral("council_batch_deadline_seconds"))).value_or(3600);
    loaded.deadlineMinutes = seconds >= 86400 ? 1440 : seconds < 60 ? 1 : int(seconds / 60);
    const QJsonValue transcript = council.value(QStringLiteral("show_transcript_in_chat"));
    loaded.showTranscript = transcript.isBool() && transcript.toBool();
    return loaded;
}

void CouncilModeSection::load()
{
    m_preferences->load();
}

QString CouncilModeSection::councilMode() const
{
    return m_shownMode;
}

bool CouncilModeSection::isSavingMode() const
{
    return m_preferences->isSaving(kModeKey);
}

bool CouncilModeSection::isSavingCaps() const
{
    return m_preferences->isSaving(kDailyName);
}

void CouncilModeSection::modePicked(const QString& mode)
{
    if (mode == m_shownMode)
        return;
    if (mode != QLatin1String("always")) {
        m_preferences->set(kModeKey, mode);
        return;
    }
    // The picker keeps the old mode until the user confirms.
    m_confirmation.icon = QMessageBox::Warning;
    m_confirmation.show(tr("Enable Always council mode?"),
                        tr("Kavo will convene council on qualifying questions without asking each time. This "
                           "uses significantly more compute than a single reply."),
                        {{tr("Enable Always"), QStringLiteral("enable"), QMessageBox::DestructiveRole},
                         {QString(), QString(), QMessageBox::RejectRole, QString(), QMessageBox::Cancel}});
    m_presenter.present(m_confirmation, this, [this](const QString& answer) {
        m_confirmation.dismiss();
        if (answer == u"enable")
            m_preferences->set(kModeKey, QStringLiteral("always"));
    });
}
