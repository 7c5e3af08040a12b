#pragma once

#include "settings/MCPConfigDocument.h"

#include <QDialog>
#include <QList>

#include <utility>

class MCPPrefsModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class SegmentedPicker;

// "Add MCP Server": transport and id, connection details with a preflight, then a preview with a
// connection test and the insertion into the editor text.
class MCPAddServerWizard : public QDialog
{
    Q_OBJECT
public:
    MCPAddServerWizard(MCPPrefsModel* model, QWidget* parent);

    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* testButton() const { return m_test; }
    QLabel* linkNotice() const { return m_linkNotice; }
    QLabel* testStatusLabel() const { return m_testStatus; }
    QPlainTextEdit* preview() const { return m_preview; }
    QLineEdit* serverIDField() const { return m_serverID; }
    QLineEdit* urlField() const { return m_url; }

private:
    void refresh();
    void pushFields();

    MCPPrefsModel* m_model;
    QLabel* m_linkNotice = nullptr;
    QStackedWidget* m_steps = nullptr;
    SegmentedPicker* m_transport = nullptr;
    QLineEdit* m_serverID = nullptr;
    QWidget* m_httpFields = nullptr;
    QWidget* m_stdioFields = nullptr;
    QLineEdit* m_url = nullptr;
    // Each line field and the member of the wizard's fields it edits.
    QList<std::pair<QLineEdit*, QString MCPWizardFields::*>> m_fields;
    QWidget* m_issuesBox = nullptr;
    QLabel* m_issues = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QLabel* m_testStatus = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
};
