#pragma once

#include <QDialog>

class MCPPrefsModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Add from Preset": pick a backend preset, fill its placeholders, insert it into the editor.
class MCPPresetSheet : public QDialog
{
    Q_OBJECT
public:
    MCPPresetSheet(MCPPrefsModel* model, QWidget* parent);

    QComboBox* picker() const { return m_picker; }
    QLineEdit* serverIDField() const { return m_serverID; }
    QLineEdit* urlField() const { return m_url; }
    QPushButton* insertButton() const { return m_insert; }

private:
    void refresh();
    void pushFields();

    MCPPrefsModel* m_model;
    QComboBox* m_picker = nullptr;
    QLabel* m_description = nullptr;
    QLineEdit* m_serverID = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_token = nullptr;
    QLineEdit* m_package = nullptr;
    QLineEdit* m_module = nullptr;
    QPushButton* m_insert = nullptr;
};
