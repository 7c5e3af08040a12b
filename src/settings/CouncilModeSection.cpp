#include "settings/CouncilModeSection.h"

#include "app/DeclaredPreferences.h"
#include "app/ModalDialogs.h"
#include "app/PreferencesViewModel.h"
#include "settings/PrefsFormText.h"

#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kCouncilKey = QStringLiteral("_config_council");
const QString kModeKey = kCouncilKey + QStringLiteral(".mode");
const QStringList kCouncilModes{"off", "on_request", "auto_complex", "always"};

// An integer value, or the whole value of a number; nothing otherwise.
std::optional<qint64> councilInteger(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return qint64(std::floor(value.toDouble()));
}

} // namespace

CouncilModeSection::CouncilModeSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Council mode"), parent), m_viewModel(viewModel), m_preferences(std::make_unique<DeclaredPreferences>(viewModel))
{
    // The mode is saved alone; the store merges it into the section, keeping the caps.
    PreferenceDeclaration mode{QStringLiteral("mode"), QStringLiteral("off"), tr("When to convene"),
                               PreferenceDeclaration::Saving::Awaited};
    mode.section = kCouncilKey;
    mode.choices = kCouncilModes;
    m_preferences->add(std::move(mode), m_shownMode);
    connect(m_preferences.get(), &DeclaredPreferences::changed, this, [this] { showMode(m_shownMode); });
    connect(m_preferences.get(), &DeclaredPreferences::saveFinished, this, [this] {
        m_savingMode = false;
        refreshEnabled();
        emit saveFinished();
    });
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_mode = new QComboBox(this);
    m_mode->addItem(tr("Off"), QStringLiteral("off"));
    m_mode->addItem(tr("When I ask"), QStringLiteral("on_request"));
    m_mode->addItem(tr("Suggest on hard questions"), QStringLiteral("auto_complex"));
    m_mode->addItem(tr("Always"), QStringLiteral("always"));
    connect(m_mode, &QComboBox::activated, this, [this](int index) { modePicked(m_mode->itemData(index).toString()); });
    form->addRow(m_preferences->label(kModeKey), m_mode);
    layout->addLayout(form);
    layout->addWidget(PrefsFormText::help(
        tr("Runs Researcher (Athena) \u2192 Verifier (Themis) \u2192 Contrarian (Prometheus) before a final answer. "
           "Typically 4\u20137 model runs and may take several minutes on local MLX."),
        this));

    auto makeStepper = [this, layout](int minimum, int maximum, const QString& prefix, const QString& special, const QString& suffix) {
        auto* stepper = new QSpinBox(this);
        stepper->setRange(minimum, maximum);
        stepper->setPrefix(prefix);
        stepper->setSuffix(suffix);
        if (!special.isEmpty())
            stepper->setSpecialValueText(prefix + special);
        stepper->setKeyboardTracking(false);
        connect(stepper, &QSpinBox::valueChanged, this, &CouncilModeSection::saveCaps);
        layout->addWidget(stepper, 0, Qt::AlignLeft);
        return stepper;
    };
    m_daily = makeStepper(0, 100, tr("Daily cap: "), tr("unlimited"), QString());
    m_hourly = makeStepper(0, 50, tr("Hourly cap: "), tr("unlimited"), QString());
    m_deadline = makeStepper(1, 1440, tr("Batch time limit: "), QString(), tr(" min"));
    m_transcript = new QCheckBox(tr("Append council transcript in chat"), this);
    connect(m_transcript, &QCheckBox::toggled, this, &CouncilModeSection::saveCaps);
    layout->addWidget(m_transcript);
    layout->addWidget(PrefsFormText::help(
        tr("Caps apply across all conversations. Set to 0 for unlimited. The time limit cancels in-flight councils and "
           "surfaces a clear message."),
        this));
    showMode(m_shownMode);
    refreshCaps(read(QJsonObject()));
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
    showMode(m_shownMode);
    refreshCaps(read(m_viewModel ? m_viewModel->preferenceValue(kCouncilKey) : QJsonObject()));
}

void CouncilModeSection::refreshCaps(const Loaded& loaded)
{
    const QSignalBlocker daily(m_daily);
    const QSignalBlocker hourly(m_hourly);
    const QSignalBlocker deadline(m_deadline);
    const QSignalBlocker transcript(m_transcript);
    m_daily->setValue(loaded.dailyCap);
    m_hourly->setValue(loaded.hourlyCap);
    m_deadline->setValue(loaded.deadlineMinutes);
    m_transcript->setChecked(loaded.showTranscript);
    refreshEnabled();
}

void CouncilModeSection::setEditable(bool editable)
{
    m_editable = editable;
    refreshEnabled();
}

QString CouncilModeSection::councilMode() const
{
    return m_shownMode;
}

void CouncilModeSection::showMode(const QString& mode)
{
    const QSignalBlocker block(m_mode);
    m_mode->setCurrentIndex(m_mode->findData(mode));
    refreshEnabled();
}

void CouncilModeSection::refreshEnabled()
{
    m_mode->setEnabled(m_editable && !m_savingMode);
    const bool caps = m_editable && !m_savingCaps && m_shownMode != QLatin1String("off");
    for (QWidget* control : std::initializer_list<QWidget*>{m_daily, m_hourly, m_deadline, m_transcript})
        control->setEnabled(caps);
}

void CouncilModeSection::modePicked(const QString& mode)
{
    const QString previous = m_shownMode;
    if (mode == previous)
        return;
    if (mode == QLatin1String("always")) {
        // The picker keeps the old mode until the user confirms.
        m_pendingMode = mode;
        showMode(previous);
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Enable Always council mode?"),
                                    tr("Enable Always council mode?"), QMessageBox::NoButton, window());
        box->setInformativeText(tr("Kavo will convene council on qualifying questions without asking each time. This "
                                   "uses significantly more compute than a single reply."));
        QPushButton* enable = box->addButton(tr("Enable Always"), QMessageBox::DestructiveRole);
        box->addButton(QMessageBox::Cancel);
        box->setAttribute(Qt::WA_DeleteOnClose);
        makeDialogModalOver(box, window());
        connect(box, &QMessageBox::finished, this, [this, box, enable] { confirmAlways(box->clickedButton() == enable); });
        m_confirmation = box;
        box->open();
        return;
    }
    saveMode(mode);
}

void CouncilModeSection::confirmAlways(bool enable)
{
    m_confirmation = nullptr;
    if (!enable) {
        m_pendingMode.clear();
        return;
    }
    saveMode(m_pendingMode);
}

OwnedTask& CouncilModeSection::newTask()
{
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    return *m_tasks.emplace_back(std::make_unique<OwnedTask>());
}

void CouncilModeSection::saveMode(const QString& mode)
{
    // Without a store the mode is only shown: no save runs, so none is waited for.
    m_savingMode = m_viewModel != nullptr;
    m_preferences->set(kModeKey, mode);
    refreshEnabled();
}

void CouncilModeSection::saveCaps()
{
    PreferencesViewModel* model = m_viewModel;
    if (!model || m_shownMode == QLatin1String("off"))
        return;
    m_savingCaps = true;
    refreshEnabled();
    const QJsonObject caps{{QStringLiteral("daily_council_cap"), m_daily->value()},
                           {QStringLiteral("hourly_council_cap"), m_hourly->value()},
                           {QStringLiteral("council_batch_deadline_seconds"), m_deadline->value() * 60},
                           {QStringLiteral("show_transcript_in_chat"), m_transcript->isChecked()}};
    const QJsonObject changes{{kCouncilKey, caps}};
    newTask().start([this, model, changes](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> saving = model->saveAndWait(token, changes);
        co_await token.task(std::move(saving));
        // A failed caps save keeps what the user set; nothing is shown.
        m_savingCaps = false;
        refreshEnabled();
        emit saveFinished();
    });
}
