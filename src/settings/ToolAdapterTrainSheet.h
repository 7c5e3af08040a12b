#pragma once

#include <QDialog>

class LLMsPrefsPaneModel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The sheet that starts a tool-adapter training run: the plan the backend proposed, its
// warnings, the apply and overwrite choices and why the last start was refused. It closes when
// the model's `showToolAdapterTrainSheet` goes false.
class ToolAdapterTrainSheet : public QDialog
{
    Q_OBJECT
public:
    ToolAdapterTrainSheet(LLMsPrefsPaneModel* model, QWidget* parent = nullptr);

    QLabel* adapterNameLabel() const { return m_adapter; }
    QLabel* iterationsLabel() const { return m_iterations; }
    QLabel* examplesLabel() const { return m_examples; }
    QGroupBox* warningsSection() const { return m_warnings; }
    QCheckBox* applySwitch() const { return m_apply; }
    QCheckBox* overwriteSwitch() const { return m_overwrite; }
    QLabel* startErrorLabel() const { return m_error; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* cancelButton() const { return m_cancel; }

    void refresh();

private:
    LLMsPrefsPaneModel* m_model = nullptr;
    QLabel* m_intro = nullptr;
    QLabel* m_adapter = nullptr;
    QLabel* m_iterations = nullptr;
    QLabel* m_examplesTitle = nullptr;
    QLabel* m_examples = nullptr;
    QGroupBox* m_warnings = nullptr;
    QVBoxLayout* m_warningRows = nullptr;
    QStringList m_shownWarnings;
    QCheckBox* m_apply = nullptr;
    QCheckBox* m_overwrite = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
};
