#pragma once

#include "design/MotionAnimation.h"
#include "setup/LLMChoiceModel.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

class AccessibleAnnouncement;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

// The engine choice step of the advanced path: four choice cards, the local runtime's section
// (install, recommended models with their download, the default model), the remote address
// field, and the primary button. Shows an LLMChoiceModel.
class Screen3LLMChoice : public QWidget
{
    Q_OBJECT
public:
    explicit Screen3LLMChoice(LLMChoiceModel* model, QWidget* parent = nullptr);

    QAbstractButton* card(LLMChoice choice) const { return m_cards.value(choice); }
    QPushButton* primaryButton() const { return m_primary; }
    QLineEdit* remoteField() const { return m_remoteField; }
    QLineEdit* remoteKeyField() const { return m_remoteKeyField; }
    // The model to chat with: the check's list, or a name typed in.
    QComboBox* remoteModelPicker() const { return m_remoteModelPicker; }
    QPushButton* remoteCheckButton() const { return m_remoteCheck; }
    QLabel* remoteCheckStatus() const { return m_remoteCheckStatus; }
    QLabel* remoteError() const { return m_remoteError; }
    QComboBox* recommendedPicker() const { return m_recommendedPicker; }
    QComboBox* defaultModelPicker() const { return m_modelPicker; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* stopButton() const { return m_stop; }
    QLabel* saveError() const { return m_saveError; }
    QWidget* mlxSection() const { return m_mlxSection; }
    QWidget* remoteSection() const { return m_remoteSection; }
    QLabel* exoHint() const { return m_exoHint; }
    // How far a card's highlight is towards selected (0 plain, 1 selected; a spring may overshoot).
    double cardSelection(LLMChoice choice) const { return m_cardSelection.value(choice); }
    QVariantAnimation* cardHighlightAnimation(LLMChoice choice) const { return m_cardHighlights.value(choice); }

    // The animation of a change of choice: the linear 0.08 s fade under reduce motion or the
    // "calm" preference, otherwise the snappy spring (response 0.22 s, damping 0.8).
    static MotionAnimation choiceAnimation();

private:
    QAbstractButton* makeChoiceCard(LLMChoice choice, const QString& symbol, const QString& title, const QString& badge,
                           const QString& subtitle);
    void render();
    // Moves every card's highlight towards `choice`: animated after the first time.
    void highlightChoice(LLMChoice choice);
    // One card at `selection` of the way from plain (0) to selected (1).
    void paintCardHighlight(LLMChoice choice, double selection);
    // Opens the section of `choice` and closes the others; animated after the first time.
    void showChoiceSections(LLMChoice choice);

    QPointer<LLMChoiceModel> m_model;
    QButtonGroup* m_choiceGroup;
    QMap<LLMChoice, QAbstractButton*> m_cards;
    QWidget* m_mlxSection;
    QWidget* m_installingRow;
    QLabel* m_installHint;
    QLabel* m_mlxError;
    QWidget* m_installedBlock;
    QLabel* m_loadingRecommendations;
    QWidget* m_recommendedChoice;
    QComboBox* m_recommendedPicker;
    QLabel* m_requirements;
    QWidget* m_progressBlock;
    QProgressBar* m_downloadBar;
    QLabel* m_downloadText;
    QLabel* m_downloadBytes;
    QPushButton* m_stop;
    QPushButton* m_download;
    QLabel* m_downloadError;
    QWidget* m_defaultModelBlock;
    QComboBox* m_modelPicker;
    QLabel* m_noModels;
    QWidget* m_remoteSection;
    QLineEdit* m_remoteField;
    QLineEdit* m_remoteKeyField;
    QComboBox* m_remoteModelPicker;
    QPushButton* m_remoteCheck;
    QLabel* m_remoteCheckStatus;
    AccessibleAnnouncement* m_remoteCheckAnnouncement;
    QScrollArea* m_scroll = nullptr;
    bool m_remoteCheckAwaited = false;
    std::optional<bool> m_shownCheckOK;
    QLabel* m_remoteError;
    QLabel* m_exoHint;
    QLabel* m_saveError;
    QPushButton* m_primary;
    // Tells the primary's title at work ("Validating…") as a status while the button keeps the keys.
    AccessibleAnnouncement* m_primaryAnnouncement;
    bool m_primaryShownBusy = false;
    // Continue was pressed on the remote choice: a refusal sends the keys to the field refused.
    bool m_remoteContinueAwaited = false;
    bool m_rendering = false;
    std::optional<LLMChoice> m_shownChoice;
    std::optional<LLMChoice> m_highlightedChoice;
    QMap<LLMChoice, QVariantAnimation*> m_cardHighlights;
    QMap<LLMChoice, double> m_cardSelection;
};
