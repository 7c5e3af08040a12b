#include "settings/GroundingSection.h"

#include "app/PreferencesViewModel.h"
#include "settings/PrefsFormText.h"

#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QStringList kVerifyMechanisms{"off", "advisor", "ask_first"};

} // namespace

GroundingSection::GroundingSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Grounding / fact-checking"), parent), m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_mode = new QComboBox(this);
    m_mode->addItem(tr("Off"), QStringLiteral("off"));
    m_mode->addItem(tr("Standard"), QStringLiteral("advisor"));
    m_mode->addItem(tr("Ask first"), QStringLiteral("ask_first"));
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const QString previous = m_shownMode;
        const QString picked = m_mode->itemData(index).toString();
        if (picked == previous)
            return;
        m_shownMode = picked;
        save(previous, std::nullopt);
    });
    form->addRow(tr("Verify Kavo's own claims"), m_mode);
    layout->addLayout(form);
    layout->addWidget(PrefsFormText::help(
        tr("When Kavo states a specific fact it isn't sure of: Standard quietly checks it in the background and posts "
           "a correction if needed; Ask first offers to check before doing so; Off turns checking off (Kavo just "
           "hedges in prose). Kavo only ever checks its own claims, never yours."),
        this));
    m_publicWeb = new QCheckBox(tr("Allow background checks to use the public web"), this);
    connect(m_publicWeb, &QCheckBox::toggled, this, [this](bool on) { save(std::nullopt, !on); });
    layout->addWidget(m_publicWeb);
    layout->addWidget(PrefsFormText::help(
        tr("Off (default): checks use your local SearXNG only and never reach out to the public internet. On: if local "
           "search is unavailable, a check may escalate to a public web search for that non-sensitive claim."),
        this));
    load(QJsonObject());
}

QString GroundingSection::mode() const
{
    return m_shownMode;
}

void GroundingSection::showMode(const QString& mode)
{
    m_shownMode = mode;
    const QSignalBlocker block(m_mode);
    m_mode->setCurrentIndex(m_mode->findData(mode));
}

void GroundingSection::load(const QJsonObject& grounding)
{
    const QJsonValue verify = grounding.value(QStringLiteral("verify_mechanism"));
    showMode(verify.isString() && kVerifyMechanisms.contains(verify.toString()) ? verify.toString() : QStringLiteral("advisor"));
    const QJsonValue publicWeb = grounding.value(QStringLiteral("allow_public_escalation"));
    const QSignalBlocker block(m_publicWeb);
    m_publicWeb->setChecked(publicWeb.isBool() && publicWeb.toBool());
    refreshEnabled();
}

void GroundingSection::setEditable(bool editable)
{
    m_editable = editable;
    refreshEnabled();
}

void GroundingSection::refreshEnabled()
{
    m_mode->setEnabled(m_editable && !m_saving);
    m_publicWeb->setEnabled(m_editable && !m_saving && m_shownMode != QLatin1String("off"));
}

void GroundingSection::save(std::optional<QString> revertMode, std::optional<bool> revertPublicWeb)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    m_saving = true;
    refreshEnabled();
    const QJsonObject section{{QStringLiteral("verify_mechanism"), m_shownMode},
                              {QStringLiteral("allow_public_escalation"), m_publicWeb->isChecked()}};
    const QJsonObject changes{{QStringLiteral("_config_grounding"), section}};
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start([this, model, changes, revertMode, revertPublicWeb](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> saving = model->saveAndWait(token, changes);
        const bool saved = co_await token.task(std::move(saving));
        m_saving = false;
        if (!saved) {
            // Only the control that changed goes back; the other keeps its value.
            if (revertMode && *revertMode != m_shownMode)
                showMode(*revertMode);
            if (revertPublicWeb && *revertPublicWeb != m_publicWeb->isChecked()) {
                const QSignalBlocker block(m_publicWeb);
                m_publicWeb->setChecked(*revertPublicWeb);
            }
        }
        refreshEnabled();
        emit saveFinished();
    });
}
