#include "settings/ToolAdapterTrainSheet.h"

#include "design/KavoFonts.h"
#include "settings/LLMsPaneWidgets.h"
#include "settings/LLMsPrefsPaneModel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QStringList trainPlanWarnings(const QJsonObject& plan)
{
    QStringList warnings;
    for (const QJsonValue& entry : plan.value(QStringLiteral("warnings")).toArray()) {
        if (entry.isString())
            warnings << entry.toString();
    }
    return warnings;
}

// A JSON number that is a whole number, as the plan's integer fields are read.
std::optional<qint64> trainPlanInteger(const QJsonValue& value, bool truncate)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    const double number = value.toDouble();
    if (std::abs(number) > 9e15)
        return std::nullopt;
    if (!truncate && std::trunc(number) != number)
        return std::nullopt;
    return qint64(std::trunc(number));
}

} // namespace

ToolAdapterTrainSheet::ToolAdapterTrainSheet(LLMsPrefsPaneModel* model, QWidget* parent)
    : QDialog(parent), m_model(model)
{
    setWindowTitle(tr("Train tool-calling adapter"));
    setMinimumSize(420, 360);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    m_intro = new QLabel(tr("This can take hours and stops the MLX chat server for the duration. Finish or cancel "
                            "active chats first."),
                         this);
    m_intro->setWordWrap(true);
    m_intro->setFont(KavoFonts::callout(m_intro->font()));
    column->addWidget(m_intro);
    column->addWidget(llmsPaneCaption(
        tr("Uses bundled synthetic agent traces only — not your exported conversations."), this, LLMsInk::secondary));

    auto* plan = new QGroupBox(tr("Plan"), this);
    auto* planRows = new QFormLayout(plan);
    m_adapter = new QLabel(plan);
    m_adapter->setTextFormat(Qt::PlainText);
    planRows->addRow(tr("Adapter"), m_adapter);
    m_iterations = new QLabel(plan);
    planRows->addRow(tr("Iterations"), m_iterations);
    m_examplesTitle = new QLabel(tr("Examples"), plan);
    m_examples = new QLabel(plan);
    planRows->addRow(m_examplesTitle, m_examples);
    column->addWidget(plan);

    m_warnings = new QGroupBox(tr("Warnings"), this);
    m_warningRows = new QVBoxLayout(m_warnings);
    column->addWidget(m_warnings);

    m_apply = new QCheckBox(tr("Use adapter when finished"), this);
    connect(m_apply, &QCheckBox::toggled, this,
            [this](bool on) { m_model->adapters.toolAdapterApplyWhenFinished = on; });
    column->addWidget(m_apply);
    m_overwrite = new QCheckBox(tr("Overwrite existing adapter"), this);
    connect(m_overwrite, &QCheckBox::toggled, this, [this](bool on) {
        m_model->adapters.toolAdapterOverwrite = on;
        refresh();
    });
    column->addWidget(m_overwrite);
    m_error = llmsPaneCaption(QString(), this, LLMsInk::warning);
    column->addWidget(m_error);
    column->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_start = buttons->addButton(tr("Start training"), QDialogButtonBox::AcceptRole);
    m_start->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    llmsRunOnClick(m_start, m_model, &LLMsPrefsPaneModel::submitToolAdapterTraining);
    column->addWidget(buttons);
    // Cancel, Escape and the window's close button all only close the sheet.
    connect(this, &QDialog::rejected, m_model, &LLMsPrefsPaneModel::closeToolAdapterTrainSheet);

    connect(m_model, &LLMsPrefsPaneModel::changed, this, &ToolAdapterTrainSheet::refresh);
    refresh();
}

void ToolAdapterTrainSheet::refresh()
{
    const LLMsPrefsPaneModel& m = *m_model;
    if (!m.adapters.showToolAdapterTrainSheet && isVisible()) {
        hide();
        return;
    }
    const QJsonObject& plan = m.adapters.toolAdapterPlan;
    const QJsonValue name = plan.value(QStringLiteral("adapter_name"));
    m_adapter->setText(name.isString() ? name.toString() : QString());
    m_iterations->setText(QString::number(trainPlanInteger(plan.value(QStringLiteral("iters")), true).value_or(0)));
    const std::optional<qint64> examples = trainPlanInteger(plan.value(QStringLiteral("train_examples")), false);
    m_examplesTitle->setVisible(examples.has_value());
    m_examples->setVisible(examples.has_value());
    m_examples->setText(examples ? QString::number(*examples) + tr(" train") : QString());
    const QStringList warnings = trainPlanWarnings(plan);
    if (warnings != m_shownWarnings) {
        m_shownWarnings = warnings;
        while (QLayoutItem* item = m_warningRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& warning : warnings) {
            QLabel* row = llmsPaneCaption(warning, m_warnings);
            m_warningRows->addWidget(row);
        }
    }
    m_warnings->setVisible(!warnings.isEmpty());
    llmsShowChecked(m_apply, m.adapters.toolAdapterApplyWhenFinished);
    llmsShowChecked(m_overwrite, m.adapters.toolAdapterOverwrite);
    m_overwrite->setVisible(plan.value(QStringLiteral("adapter_exists")).toBool(false));
    llmsShowText(m_error, m.adapters.toolAdapterStartError);
    m_start->setEnabled(m.adapters.canStartToolAdapterTraining());
}
