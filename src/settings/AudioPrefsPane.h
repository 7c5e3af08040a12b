#pragma once

#include "app/PaneAlert.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"

#include <QPointer>
#include <QWidget>

class AudioPrefsModel;
class InlineSpinner;
class PreferencesViewModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSlider;
class QVBoxLayout;

// Settings pane of the "audio" entry: speech output (engine, voices, samples, the on-device
// engine, voice imports, the robot) and voice input. It shows AudioPrefsModel's state and hands
// every edit to it.
class AudioPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    AudioPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);
    ~AudioPrefsPane() override;

    AudioPrefsModel* model() const { return m_model; }

    // For tests: the controls and texts in view.
    QComboBox* enginePicker() const { return m_engine; }
    QComboBox* appleVoicePicker() const { return m_appleVoice; }
    QComboBox* mlxVoicePicker() const { return m_mlxVoice; }
    QLineEdit* supertonicLanguageField() const { return m_supertonicLang; }
    QLineEdit* chatterboxLanguageField() const { return m_languageID; }
    QPushButton* repairButton() const { return m_repair; }
    QPushButton* installListenButton() const { return m_installListen; }
    QPushButton* stopConversationButton() const { return m_stopConversation; }
    QMessageBox* alertBox() const { return m_alertPresenter.box(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildTextToSpeech(QVBoxLayout* column);
    void buildRobotBlock(QVBoxLayout* column);
    void buildEngineBlocks(QVBoxLayout* column);
    void buildVoiceInput(QVBoxLayout* column);
    void render();
    void presentAlert();

    AudioPrefsModel* m_model;
    bool m_appeared = false;
    PaneAlertPresenter m_alertPresenter{QStringLiteral("AudioPrefsAlert")};

    QWidget* m_robotBlock = nullptr;
    QLabel* m_robotRoutesNotice = nullptr;
    QWidget* m_listenInstallGroup = nullptr;
    QPushButton* m_installListen = nullptr;
    QLabel* m_installError = nullptr;
    QWidget* m_listenStatusGroup = nullptr;
    QLabel* m_conversationStatus = nullptr;
    QLabel* m_armedNotice = nullptr;
    QLabel* m_agentNameNotice = nullptr;
    QLabel* m_gatesLine = nullptr;
    QLabel* m_lastHeard = nullptr;
    QPushButton* m_stopConversation = nullptr;
    QLabel* m_statusError = nullptr;
    QComboBox* m_engine = nullptr;
    QLabel* m_supertonicNotice = nullptr;
    QLabel* m_chatterboxOptionalNotice = nullptr;
    QLabel* m_chatterboxReadyNotice = nullptr;
    QWidget* m_appleBlock = nullptr;
    QComboBox* m_appleVoice = nullptr;
    QPushButton* m_applePreview = nullptr;
    InlineSpinner* m_appleSpinner = nullptr;
    QWidget* m_supertonicBlock = nullptr;
    QComboBox* m_supertonicVoice = nullptr;
    QPushButton* m_addSupertonicVoice = nullptr;
    QLabel* m_speedLabel = nullptr;
    QSlider* m_speed = nullptr;
    QLineEdit* m_supertonicLang = nullptr;
    QWidget* m_chatterboxBlock = nullptr;
    QLabel* m_noProfilesNotice = nullptr;
    QComboBox* m_chatterboxVoice = nullptr;
    QLineEdit* m_languageID = nullptr;
    QPushButton* m_addChatterboxVoice = nullptr;
    QPushButton* m_chatterboxPreview = nullptr;
    InlineSpinner* m_chatterboxSpinner = nullptr;
    QWidget* m_mlxBlock = nullptr;
    QWidget* m_mlxReadyRow = nullptr;
    QLabel* m_mlxWarmNotice = nullptr;
    QWidget* m_mlxPreparingRow = nullptr;
    QLabel* m_mlxMissingNotice = nullptr;
    QWidget* m_mlxAttentionRow = nullptr;
    QLabel* m_mlxAttentionText = nullptr;
    QLabel* m_mlxDetails = nullptr;
    QWidget* m_mlxVoiceRow = nullptr;
    QComboBox* m_mlxVoice = nullptr;
    QPushButton* m_mlxPreview = nullptr;
    QPushButton* m_repair = nullptr;
    InlineSpinner* m_mlxSpinner = nullptr;
    QLabel* m_echoNotice = nullptr;
};
