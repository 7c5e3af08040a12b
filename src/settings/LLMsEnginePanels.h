#pragma once

#include <QWidget>

class InlineSpinner;
class LLMsPrefsPaneModel;
class QCheckBox;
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
    QPushButton* connectButton() const { return m_connect; }
    QLabel* statusLabel() const { return m_status; }

    void refresh();

private:
    void applyTheme();

    LLMsPrefsPaneModel* m_model = nullptr;
    QList<QLabel*> m_captions;
    QCheckBox* m_switch = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_plaintext = nullptr;
    QLineEdit* m_modelID = nullptr;
    QPushButton* m_connect = nullptr;
    InlineSpinner* m_spinner = nullptr;
    QLabel* m_status = nullptr;
};

// The Engines tab's external API panel: "Use external API" and the API base URL.
class LLMsExternalAPIPanel : public QWidget
{
    Q_OBJECT
public:
    LLMsExternalAPIPanel(LLMsPrefsPaneModel* model, QWidget* parent = nullptr);

    QCheckBox* externalSwitch() const { return m_switch; }
    QLineEdit* addressField() const { return m_address; }

    void refresh();

private:
    LLMsPrefsPaneModel* m_model = nullptr;
    QCheckBox* m_switch = nullptr;
    QLabel* m_caption = nullptr;
    QLineEdit* m_address = nullptr;
};
