#pragma once

#include <QPointer>
#include <QWidget>

class ImportAgentModel;
class QLabel;
class QPushButton;

// The agent import step of the advanced path: "Import Agent Bundle…" or "Skip".
class Screen3ImportAgent : public QWidget
{
    Q_OBJECT
public:
    explicit Screen3ImportAgent(ImportAgentModel* model, QWidget* parent = nullptr);

    QPushButton* importButton() const { return m_import; }
    QPushButton* skipButton() const { return m_skip; }
    QLabel* statusLabel() const { return m_status; }

private:
    void render();

    QPointer<ImportAgentModel> m_model;
    QLabel* m_status;
    QPushButton* m_skip;
    QPushButton* m_import;
};
