#include "settings/MCPPresetSheet.h"

#include "settings/MCPPaneText.h"
#include "settings/MCPPrefsModel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

MCPPresetSheet::MCPPresetSheet(MCPPrefsModel* model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(tr("Add from Preset"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 360);
    auto* column = new QVBoxLayout(this);
    column->addWidget(MCPPaneText::label(tr("Add from Preset"), MCPPaneText::Style::Headline, this));
    auto* form = new QFormLayout();
    m_picker = new QComboBox(this);
    for (const MCPPresetItem& item : model->state().presets)
        m_picker->addItem(item.title, item.id);
    form->addRow(tr("Preset"), m_picker);
    m_description = MCPPaneText::label(QString(), MCPPaneText::Style::Caption, this);
    form->addRow(QString(), m_description);
    m_serverID = new QLineEdit(this);
    m_url = new QLineEdit(this);
    m_token = new QLineEdit(this);
    m_token->setEchoMode(QLineEdit::Password);
    m_package = new QLineEdit(this);
    m_module = new QLineEdit(this);
    form->addRow(tr("Server ID"), m_serverID);
    form->addRow(tr("URL"), m_url);
    form->addRow(tr("Bearer token (optional)"), m_token);
    form->addRow(tr("Package name"), m_package);
    form->addRow(tr("Module name"), m_module);
    column->addLayout(form);
    column->addStretch(1);
    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton(tr("Cancel"), this);
    m_insert = new QPushButton(tr("Insert into Config"), this);
    m_insert->setDefault(true);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(m_insert);
    column->addLayout(row);

    connect(m_picker, &QComboBox::currentIndexChanged, this, [this] { m_model->setSelectedPresetID(m_picker->currentData().toString()); });
    for (QLineEdit* field : {m_serverID, m_url, m_token, m_package, m_module})
        connect(field, &QLineEdit::textEdited, this, &MCPPresetSheet::pushFields);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_insert, &QPushButton::clicked, this, [this] {
        MCPPrefsModel* target = m_model;
        target->insertPreset();
        target->setShowPresetSheet(false);
    });
    connect(this, &QDialog::finished, model, [model] { model->setShowPresetSheet(false); });
    connect(model, &MCPPrefsModel::changed, this, &MCPPresetSheet::refresh);
    refresh();
}

void MCPPresetSheet::pushFields()
{
    m_model->setPresetFields({m_serverID->text(), m_url->text(), m_token->text(), m_package->text(), m_module->text()});
}

void MCPPresetSheet::refresh()
{
    const MCPPrefsModel::State& state = m_model->state();
    {
        const QSignalBlocker blocker(m_picker);
        m_picker->setCurrentIndex(m_picker->findData(state.selectedPresetID));
    }
    const std::optional<MCPPresetItem> preset = state.selectedPreset();
    m_description->setText(preset ? preset->description : QString());
    m_description->setVisible(preset.has_value());
    MCPPaneText::setColor(m_description, MCPPaneText::secondary());
    m_insert->setEnabled(preset && !state.preset.serverID.trimmed().isEmpty());
}
