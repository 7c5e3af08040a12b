#pragma once

#include "activity/TaskPlanModel.h"
#include "activity/TaskPlanRecords.h"

#include <QWidget>

class ClaimedPulse;
class FailureShake;
class QLabel;
class QVariantAnimation;
class TaskPlanStatusSymbol;

// One step of a task plan: status symbol, "n." and wording, and the note when there is one.
// The symbol of a step under way pulses and the step is outlined in the accent colour; a
// changed status swaps the symbol with the row animation; a step that becomes blocked (or stops
// being blocked) shakes. Display only.
class TaskPlanRow : public QWidget
{
    Q_OBJECT
public:
    TaskPlanRow(int index, const TaskPlanStep& step, TaskPlanStyle style, QWidget* parent = nullptr);

    // The same step (same id) with new contents or a new position.
    void setStep(int index, const TaskPlanStep& step);

    int index() const { return m_index; }
    const TaskPlanStep& step() const { return m_step; }
    TaskPlanStepStatus status() const { return m_step.effectiveStatus(); }

    // "circle", "circle.dotted", "checkmark.circle.fill", "minus.circle", "exclamationmark.octagon".
    static QString symbolName(TaskPlanStepStatus status);
    // "Step 2, in progress: Run the tests".
    static QString accessibilityLabel(int index, const TaskPlanStep& step);

    bool isSymbolPulsing() const;
    bool isOutlined() const;
    bool isTextStruckOut() const;
    bool isNoteShown() const;
    FailureShake* shake() const { return m_shake; }
    QLabel* textLabel() const { return m_text; }
    QLabel* numberLabel() const { return m_number; }

protected:
    bool event(QEvent* event) override;

private:
    void applyStep(bool animated);
    void restyle();
    MotionAnimation rowAnimation() const;

    void setNoteOpacity(qreal opacity);

    int m_index;
    TaskPlanStep m_step;
    TaskPlanStyle m_style;
    std::optional<TaskPlanStepStatus> m_shownStatus;
    // Graphics effects never nest: the shake moves the content, the outline lies beside it, and
    // the symbol and the note animate by painting.
    QWidget* m_content = nullptr;
    TaskPlanStatusSymbol* m_symbol = nullptr;
    QLabel* m_number = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_note = nullptr;
    QVariantAnimation* m_noteFade = nullptr;
    qreal m_noteOpacity = 1.0;
    bool m_noteShown = false;
    ClaimedPulse* m_outline = nullptr;
    FailureShake* m_shake = nullptr;
};
