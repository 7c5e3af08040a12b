#pragma once

#include "app/PaneAlert.h"

#include <QWidget>

class LLMsPrefsPaneModel;
class LLMsSliderBlock;
class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;

// The Memory tab: the reliability critics on the utility model, the guard-retry budget, the
// Memory Atlas and Knowledge Library, and how past chats and long-term memory are recalled.
// Only the user's own changes save; values the model loads are shown quietly.
class LLMsMemoryTab : public QWidget
{
    Q_OBJECT
public:
    LLMsMemoryTab(LLMsPrefsPaneModel* model, QWidget* parent = nullptr);

    QCheckBox* handoffCriticSwitch() const { return m_handoff; }
    QLabel* handoffWarning() const { return m_handoffWarning; }
    QCheckBox* completionCriticSwitch() const { return m_completion; }
    QLabel* completionWarning() const { return m_completionWarning; }
    QLabel* budgetLabel() const { return m_budget; }
    QPushButton* balancedPresetButton() const { return m_balanced; }
    QComboBox* recallPicker() const { return m_recall; }
    QComboBox* strictnessPicker() const { return m_strictness; }
    QLabel* consolidationCaption() const { return m_consolidationCaption; }
    QToolButton* advancedDisclosure() const { return m_disclosure; }
    QCheckBox* consolidationSwitch() const { return m_gate; }
    QCheckBox* semanticSearchSwitch() const { return m_semantic; }
    QCheckBox* dreamingSwitch() const { return m_dreaming; }
    QWidget* promotionBlock() const { return m_promotion; }
    LLMsSliderBlock* promotionSlider() const { return m_promotionSlider; }
    QMessageBox* balancedRecallAlert() const { return m_balancedBox.box(); }

    void refresh();

private:
    void confirmBalancedRecall();

    LLMsPrefsPaneModel* m_model = nullptr;
    QCheckBox* m_handoff = nullptr;
    QLabel* m_handoffWarning = nullptr;
    QCheckBox* m_completion = nullptr;
    QLabel* m_completionWarning = nullptr;
    QLabel* m_budget = nullptr;
    QPushButton* m_balanced = nullptr;
    QComboBox* m_recall = nullptr;
    QComboBox* m_strictness = nullptr;
    QLabel* m_consolidationCaption = nullptr;
    QToolButton* m_disclosure = nullptr;
    QWidget* m_advanced = nullptr;
    QCheckBox* m_gate = nullptr;
    QCheckBox* m_semantic = nullptr;
    QCheckBox* m_dreaming = nullptr;
    QWidget* m_promotion = nullptr;
    QLabel* m_promotionValue = nullptr;
    LLMsSliderBlock* m_promotionSlider = nullptr;
    PaneAlertPresenter m_balancedBox{QStringLiteral("llmsBalancedRecallConfirm")};
};
