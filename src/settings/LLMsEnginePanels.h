#pragma once

#include "settings/LLMsPaneWidgets.h"

#include <QWidget>

class LLMsPrefsPaneModel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// What the Engines tab's Exo and external API panels share: their titled section, the switch
// that makes their engine the chat engine, its address and its connection check. They show the
// model's state; every action goes to the model.
class LLMsEnginePanel : public QWidget
{
    Q_OBJECT
public:
    QLineEdit* addressField() const { return m_address; }

protected:
    // Lays out the section titled `title`; the panel adds its rows to `m_rows`.
    LLMsEnginePanel(LLMsPrefsPaneModel* model, const QString& title, QWidget* parent);

    LLMsPrefsPaneModel* m_model = nullptr;
    QGroupBox* m_section = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QCheckBox* m_switch = nullptr;
    QLineEdit* m_address = nullptr;
    LLMsCheckRow m_check;
};

// The Exo panel: the switch that makes Exo the chat engine, its address and model, and the
// connection test.
class LLMsExoPanel : public LLMsEnginePanel
{
    Q_OBJECT
public:
    LLMsExoPanel(LLMsPrefsPaneModel* model, QWidget* parent = nullptr);

    QCheckBox* exoSwitch() const { return m_switch; }
    QLineEdit* modelField() const { return m_modelID; }
    QLabel* plaintextWarning() const { return m_plaintext; }
    QPushButton* connectButton() const { return m_check.button; }
    QLabel* statusLabel() const { return m_check.result; }

    void refresh();

private:
    void applyTheme();

    QLabel* m_plaintext = nullptr;
    QLineEdit* m_modelID = nullptr;
};

// The external API panel: "Use external API", the API base URL, and beside it the API key, the
// model and the connection check.
class LLMsExternalAPIPanel : public LLMsEnginePanel
{
    Q_OBJECT
public:
    LLMsExternalAPIPanel(LLMsPrefsPaneModel* model, QWidget* parent = nullptr);

    QCheckBox* externalSwitch() const { return m_switch; }
    QLineEdit* keyField() const { return m_key; }
    QLabel* keyState() const { return m_keyState; }
    // Says where the backend keeps the key: the desktop's keyring, or the file where none answers.
    QLabel* keyStorage() const { return m_keyStorage; }
    // Says the backend did not take the key just sent, which is back in the field.
    QLabel* keyRefusal() const { return m_keyRefusal; }
    QPushButton* clearKeyButton() const { return m_clearKey; }
    QComboBox* modelPicker() const { return m_modelPicker; }
    QPushButton* checkButton() const { return m_check.button; }
    QLabel* checkResult() const { return m_check.result; }

    void refresh();

private:
    void applyTheme();
    void submitTypedKey();

    QLineEdit* m_key = nullptr;
    QLabel* m_keyState = nullptr;
    QLabel* m_keyStorage = nullptr;
    QLabel* m_keyRefusal = nullptr;
    QPushButton* m_clearKey = nullptr;
    QComboBox* m_modelPicker = nullptr;
};
