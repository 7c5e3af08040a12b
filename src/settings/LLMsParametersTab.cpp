#include "settings/LLMsParametersTab.h"

#include "app/DeclaredPreferenceControls.h"
#include "chat/bubbles/InlineSpinner.h"
#include "settings/LLMsPaneWidgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

int sliderPositionCount(const LLMsSliderDescription& description)
{
    return int(std::lround((description.upper - description.lower) / description.step));
}

} // namespace

LLMsSliderBlock::LLMsSliderBlock(LLMsPrefsPaneModel* model, LLMsSliderDescription description, QWidget* parent)
    : QWidget(parent), m_model(model), m_description(std::move(description))
{
    QVBoxLayout* column = llmsColumn(this, 10);
    if (!m_description.label.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(m_description.label, this));
        row->addStretch(1);
        m_value = llmsInked(new QLabel(this), LLMsInk::secondary);
        row->addWidget(m_value);
        column->addLayout(row);
    }
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, sliderPositionCount(m_description));
    m_slider->setAccessibleName(m_description.label);
    column->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        m_model->commitSlider(m_description, m_description.lower + position * m_description.step);
    });
    if (!m_description.caption.isEmpty()) {
        m_caption = llmsPaneCaption(m_description.caption, this, LLMsInk::secondary);
        column->addWidget(m_caption);
    }
    refresh();
}

void LLMsSliderBlock::refresh()
{
    const double value = m_description.field(*m_model);
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(int(std::lround((value - m_description.lower) / m_description.step)));
    if (m_value)
        m_value->setText(LLMsPrefsPaneModel::sliderValueText(m_description, value));
}

LLMsParametersTab::LLMsParametersTab(LLMsPrefsPaneModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    QVBoxLayout* layout = llmsColumn(this, 12);

    QGroupBox* parameters = llmsPaneSection(
        tr("Model Parameters"), this, tr("Model Parameters"),
        tr("These knobs affect sampling and output length on the active engine. Apply Context Window pushes the "
           "slider value into the loaded local model."));
    QVBoxLayout* rows = llmsSectionLayout(parameters);
    const QList<LLMsSliderDescription> descriptions = LLMsPrefsPaneModel::modelParameterSliders();
    for (const LLMsSliderDescription& description : descriptions) {
        auto* block = new LLMsSliderBlock(m_model, description, parameters);
        m_sliders.append(block);
        rows->addWidget(block);
        if (description.key == QLatin1String("llm_context_length")) {
            // The sampling switch follows the context window.
            auto* sampling = new QWidget(parameters);
            QVBoxLayout* samplingColumn = llmsColumn(sampling, 10);
            // Turning it off first seeds the manual sliders with what the server was using.
            m_automatic = declaredCheckBox(
                &m_model->preferences(), QStringLiteral("llm_sampling_automatic"), sampling,
                {.edited = [model](const QJsonValue& on) { model->automaticSamplingChanged(on.toBool()); }});
            samplingColumn->addWidget(m_automatic);
            m_samplingCaption = llmsPaneCaption(QString(), sampling, LLMsInk::secondary);
            samplingColumn->addWidget(m_samplingCaption);
            rows->addWidget(sampling);
        } else if (description.key != QLatin1String("llm_max_tokens")) {
            m_manualSliders.append(block);
        }
    }
    auto* applyRow = new QHBoxLayout;
    applyRow->setSpacing(10);
    m_apply = new QPushButton(tr("Apply Context Window"), parameters);
    connect(m_apply, &QPushButton::clicked, m_model, &LLMsPrefsPaneModel::applyContextWindowInTask);
    applyRow->addWidget(m_apply);
    m_applySpinner = llmsSpinner(parameters);
    applyRow->addWidget(m_applySpinner);
    applyRow->addStretch(1);
    QVBoxLayout* applyColumn = llmsColumn(nullptr, 8);
    applyColumn->addLayout(applyRow);
    applyColumn->addWidget(llmsPaneCaption(tr("Reloads the active local model with the context size above. The slider "
                                              "also applies automatically after a short pause (same reload)."),
                                           parameters, LLMsInk::secondary));
    rows->addLayout(applyColumn);
    layout->addWidget(parameters);

    QGroupBox* research = llmsPaneSection(tr("Background research"), this);
    QVBoxLayout* researchRows = llmsSectionLayout(research);
    for (const LLMsSliderDescription& description : LLMsPrefsPaneModel::researchSliders()) {
        auto* block = new LLMsSliderBlock(m_model, description, research);
        m_sliders.append(block);
        researchRows->addWidget(block);
    }
    for (const LLMsSwitchDescription& description : LLMsPrefsPaneModel::researchSwitches()) {
        QCheckBox* box = declaredCheckBox(&m_model->preferences(), description.declaration.key, research);
        researchRows->addWidget(box);
        m_researchSwitches.insert(description.declaration.key, box);
    }
    layout->addWidget(research);

    connect(m_model, &LLMsPrefsPaneModel::changed, this, &LLMsParametersTab::refresh);
    refresh();
}

LLMsSliderBlock* LLMsParametersTab::sliderFor(const QString& key) const
{
    for (LLMsSliderBlock* block : m_sliders) {
        if (block->description().key == key)
            return block;
    }
    return nullptr;
}

QCheckBox* LLMsParametersTab::researchSwitch(const QString& key) const
{
    return m_researchSwitches.value(key);
}

void LLMsParametersTab::refresh()
{
    const LLMsPrefsPaneModel& m = *m_model;
    for (LLMsSliderBlock* block : std::as_const(m_sliders))
        block->refresh();
    for (LLMsSliderBlock* block : std::as_const(m_manualSliders))
        block->setVisible(!m.parameters.automaticSampling);
    m_samplingCaption->setText(
        m.parameters.automaticSampling
            ? m.resolvedSamplingLine()
            : tr("Different models want different settings, so Kavo normally follows what the "
                 "model's maker recommends. Turn this off only if you want to tune it yourself."));
    m_apply->setText(m.localServer.mlxBusy ? tr("Applying…") : tr("Apply Context Window"));
    m_apply->setEnabled(!m.engineChoice.useExternalBackend && !m.localServer.mlxBusy && m.canApplyContextWindow());
    m_applySpinner->setVisible(m.localServer.mlxBusy);
}
