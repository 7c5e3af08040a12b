#pragma once

#include "settings/LLMsPrefsPaneModel.h"

#include <QHash>
#include <QWidget>

class InlineSpinner;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

// One slider row of the Models pane: label and value above a slider whose positions are the
// description's steps; every position the user reaches is committed (stepped and saved) by the model.
class LLMsSliderBlock : public QWidget
{
    Q_OBJECT
public:
    LLMsSliderBlock(LLMsPrefsPaneModel* model, LLMsSliderDescription description, QWidget* parent = nullptr);

    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_value; }
    QLabel* captionLabel() const { return m_caption; }
    const LLMsSliderDescription& description() const { return m_description; }
    // Puts the model's value into the slider and the value text, without committing it.
    void refresh();

private:
    LLMsPrefsPaneModel* m_model = nullptr;
    LLMsSliderDescription m_description;
    QLabel* m_value = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_caption = nullptr;
};

// The Parameters tab: model parameters (context window, sampling, reply length, the context
// apply button) and the background research limits.
class LLMsParametersTab : public QWidget
{
    Q_OBJECT
public:
    LLMsParametersTab(LLMsPrefsPaneModel* model, QWidget* parent = nullptr);

    LLMsSliderBlock* sliderFor(const QString& key) const;
    QCheckBox* automaticSamplingSwitch() const { return m_automatic; }
    QLabel* samplingCaption() const { return m_samplingCaption; }
    QPushButton* applyButton() const { return m_apply; }
    QCheckBox* researchSwitch(const QString& key) const;

    void refresh();

private:
    LLMsPrefsPaneModel* m_model = nullptr;
    QList<LLMsSliderBlock*> m_sliders;
    QList<LLMsSliderBlock*> m_manualSliders;
    QCheckBox* m_automatic = nullptr;
    QLabel* m_samplingCaption = nullptr;
    QPushButton* m_apply = nullptr;
    InlineSpinner* m_applySpinner = nullptr;
    QHash<QString, QCheckBox*> m_researchSwitches;
};
