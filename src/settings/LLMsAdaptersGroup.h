#pragma once

#include <QGroupBox>

class LLMsPrefsPaneModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The local engine's tool-calling adapters: the trained ones with the active one marked, "Use"
// to apply another, "Turn off" and the button that opens the training sheet.
class LLMsAdaptersGroup : public QGroupBox
{
    Q_OBJECT
public:
    LLMsAdaptersGroup(LLMsPrefsPaneModel* model, QWidget* parent = nullptr);

    QPushButton* trainButton() const { return m_train; }
    QPushButton* turnOffButton() const { return m_turnOff; }
    // The "Use" button of the adapter named `name`, if it has one.
    QPushButton* useButton(const QString& name) const;
    QLabel* emptyLabel() const { return m_empty; }

    void refresh();

private:
    void rebuildRows();

    LLMsPrefsPaneModel* m_model = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QString m_rowsKey;
    QPushButton* m_turnOff = nullptr;
    QPushButton* m_train = nullptr;
    QLabel* m_running = nullptr;
};
