#pragma once

#include "settings/LLMsPaneWidgets.h"

#include <QWidget>

class LLMsPrefsPaneModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Engines tab's Exo panel: the switch that makes Exo the chat engine, its address and model,
// and the connection test. Shows the model's state; every action goes to the model.
class LLMsExoPanel : public QWidget
{
    Q_OBJECT
public:
    LLMsExoPanel(LLMsPrefsPaneModel* model, QWidget* parent = nullptr);

    QCheckBox* exoSwitch() const { return m_switch; }
    QLineEdit* addressField() const { return m_address; }
    QLineEdit* modelField() const { return m_modelID; }
    QLabel* plaintextWarning() const { return m_plaintext; }
    QPushButton* connectButton() const { return m_connect.button; }
    QLabel* statusLabel() const { return m_connect.result; }

    void refresh();

private:
    void applyTheme();

    LLMsPrefsPaneModel* m_model = nullptr;
    QCheckBox* m_switch = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_plaintext = nullptr;
    QLineEdit* m_modelID = nullptr;
    LLMsCheckRow m_connect;
};

// The Engines tab's external API panel: "Use external API", the API base URL, and beside it the
// API key, the model and the connection check.
class LLMsExternalAPIPanel : public QWidget
{
    Q_OBJECT
public:
    LLMsExternalAPIPanel(LLMsPrefsPaneModel* model, QWidget* parent = nullptr);

    QCheckBox* externalSwitch() const { return m_switch; }
    QLineEdit* addressField() const { return m_address; }
    QLineEdit* keyField() const { return m_key; }
    QLabel* keyState() const { return m_keyState; }
    QPushButton* clearKeyButton() const { return m_clearKey; }
    QComboBox* modelPicker() const { return m_modelPicker; }
    QPushButton* checkButton() const { return m_check.button; }
    QLabel* checkResult() const { return m_check.result; }

    void refresh();

private:
    void applyTheme();

    LLMsPrefsPaneModel* m_model = nullptr;
    QCheckBox* m_switch = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_key = nullptr;
    QLabel* m_keyState = nullptr;
    QPushButton* m_clearKey = nullptr;
    QComboBox* m_modelPicker = nullptr;
    LLMsCheckRow m_check;
};
