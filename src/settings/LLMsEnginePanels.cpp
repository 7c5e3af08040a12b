#include "settings/LLMsEnginePanels.h"

#include "app/DeclaredPreferenceControls.h"
#include "design/AccessibleNameFallback.h"
#include "design/DisabledControlKeys.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"
#include "settings/LLMsPaneWidgets.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/PreferenceHelpButton.h"
#include "text/DesktopLinks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace {

void setFieldTextQuietly(QLineEdit* field, const QString& text)
{
    // Only a changed text is put back, so the cursor stays where the user is typing.
    if (field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

} // namespace

LLMsEnginePanel::LLMsEnginePanel(LLMsPrefsPaneModel* model, const QString& title, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    m_section = llmsPaneSection(title, this);
    llmsColumn(this)->addWidget(m_section);
    m_rows = llmsSectionLayout(m_section);
}

LLMsExoPanel::LLMsExoPanel(LLMsPrefsPaneModel* model, QWidget* parent) : LLMsEnginePanel(model, tr("Exo"), parent)
{
    m_rows->addWidget(llmsPaneCaption(
        tr("Run Exo on this computer (or your cluster), then connect Kavo. Kavo does not install or manage Exo."),
        m_section, LLMsInk::secondary));
    m_rows->addWidget(llmsPaneCaption(tr("Use Exo instead of MLX for chat — not alongside it. Turning on Exo below "
                                         "stops Kavo's MLX server to free RAM. Quit Exo or unload its model before "
                                         "switching back to MLX."),
                                      m_section, LLMsInk::secondary));
    DeclaredPreferences& preferences = m_model->preferences();
    m_switch = declaredCheckBox(&preferences, preferences.nameOf(m_model->engineChoice.exoEnabled), m_section);
    m_rows->addWidget(m_switch);
    auto* link = new QLabel(QStringLiteral("<a href=\"https://github.com/exo-explore/exo\">%1</a>")
                                .arg(tr("Get Exo (exo-explore on GitHub)").toHtmlEscaped()),
                            m_section);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setOpenExternalLinks(false);
    AccessibleRole::showAs(link, QAccessible::Link);
    connect(link, &QLabel::linkActivated, this, [](const QString& url) { DesktopLinks::open(QUrl(url)); });
    m_rows->addWidget(link);

    auto* form = new QFormLayout;
    m_address = new QLineEdit(m_section);
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->engineChoice.exoBackendURLField = text;
        refresh();
    });
    connect(m_address, &QLineEdit::returnPressed, m_model, &LLMsPrefsPaneModel::submitExoBaseURL);
    form->addRow(tr("Exo API base URL"), m_address);
    m_rows->addLayout(form);
    m_plaintext = llmsPaneCaption(
        tr("Non-loopback URLs send chat in plaintext with no authentication. Use only on trusted networks."), m_section,
        LLMsInk::warning);
    m_rows->addWidget(m_plaintext);
    auto* modelForm = new QFormLayout;
    m_modelID = new QLineEdit(m_section);
    connect(m_modelID, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model->engineChoice.exoModel = text; });
    connect(m_modelID, &QLineEdit::returnPressed, m_model, &LLMsPrefsPaneModel::submitExoModel);
    modelForm->addRow(tr("Model ID (optional)"), m_modelID);
    m_rows->addLayout(modelForm);

    m_check = llmsAddCheckRow(m_rows, m_section, tr("Connect / Test"), tr("Connecting…"));
    connect(m_check.button, &QPushButton::clicked, m_model, &LLMsPrefsPaneModel::connectExoInTask);

    connect(m_model, &LLMsPrefsPaneModel::changed, this, &LLMsExoPanel::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    refresh();
}

void LLMsExoPanel::refresh()
{
    const LLMsPrefsPaneModel& m = *m_model;
    llmsShowChecked(m_switch, m.engineChoice.exoEnabled);
    m_switch->setEnabled(!m.engineChoice.useExternalBackend);
    setFieldTextQuietly(m_address, m.engineChoice.exoBackendURLField);
    setFieldTextQuietly(m_modelID, m.engineChoice.exoModel);
    m_plaintext->setVisible(LLMsEngineChoiceState::exoAddressNeedsPlaintextWarning(m.engineChoice.exoBackendURLField));
    llmsShowCheck(m_check, m.engineChoice.exoConnectBusy, m.engineChoice.exoStatusMessage);
    applyTheme();
}

void LLMsExoPanel::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    // A failed tool probe reads as a warning, though Exo itself answered.
    QColor status = theme.ink.secondary;
    if (m_model->engineChoice.exoProbeFailed)
        status = theme.status.warn;
    else if (m_model->engineChoice.exoConnectState == QLatin1String("ready"))
        status = theme.status.ok;
    setTextColor(m_check.result, status);
}

LLMsExternalAPIPanel::LLMsExternalAPIPanel(LLMsPrefsPaneModel* model, QWidget* parent)
    : LLMsEnginePanel(model, tr("External backend"), parent)
{
    DeclaredPreferences& preferences = m_model->preferences();
    m_switch = declaredCheckBox(&preferences, preferences.nameOf(m_model->engineChoice.useExternalBackend), m_section);
    m_rows->addWidget(m_switch);
    auto* about = new QHBoxLayout;
    about->setSpacing(10);
    about->addWidget(llmsPaneCaption(tr("Route chat to a remote or self-hosted OpenAI-compatible API."), m_section,
                                     LLMsInk::secondary),
                     1, Qt::AlignTop);
    about->addWidget(new PreferenceHelpButton(
                         tr("External Backend"),
                         tr("Connects chat to any OpenAI-compatible HTTP API that follows the OpenAI client shape."),
                         m_section),
                     0, Qt::AlignTop);
    m_rows->addLayout(about);
    auto* form = new QFormLayout;
    m_address = new QLineEdit(m_section);
    connect(m_address, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model->engineChoice.backendURLField = text; });
    // Return and leaving the field both save, so a click elsewhere keeps what was typed.
    connect(m_address, &QLineEdit::editingFinished, m_model, &LLMsPrefsPaneModel::submitExternalBaseURL);
    form->addRow(tr("API base URL"), m_address);

    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    m_key = new QLineEdit(m_section);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(tr("Optional"));
    // The key leaves the field once sent: it is never shown again, unless the backend refused it.
    // Leaving the field for "Check connection" leaves the key to the check, which saves it only
    // once it works; leaving it otherwise while a key is on file replaces nothing: the working key
    // goes only for one sent with Return or checked.
    connect(m_key, &QLineEdit::editingFinished, this, [this] {
        if (!m_key->hasFocus()
            && (QApplication::focusWidget() == m_check.button || m_model->engineChoice.externalAPIKeySet))
            return;
        submitTypedKey();
    });
    connect(m_key, &QLineEdit::textEdited, m_model, &LLMsPrefsPaneModel::dismissExternalAPIKeyRefusal);
    connect(m_model, &LLMsPrefsPaneModel::externalAPIKeyRefused, this, [this](const QString& key) {
        // Only into an empty field: a key typed since then stays.
        if (m_key->text().isEmpty())
            m_key->setText(key);
    });
    keyRow->addWidget(m_key, 1);
    m_keyState = llmsPaneCaption(QString(), m_section, LLMsInk::secondary);
    keyRow->addWidget(m_keyState);
    m_clearKey = new QPushButton(tr("Clear"), m_section);
    connect(m_clearKey, &QPushButton::clicked, m_model, &LLMsPrefsPaneModel::clearExternalAPIKey);
    keyRow->addWidget(m_clearKey);
    form->addRow(tr("API key"), keyRow);
    m_keyStorage = llmsSmallNote(m_section);
    form->addRow(QString(), m_keyStorage);
    m_keyRefusal = llmsPaneCaption(QString(), m_section, LLMsInk::warning);
    form->addRow(QString(), m_keyRefusal);

    m_modelPicker = new QComboBox(m_section);
    m_modelPicker->setEditable(true);
    m_modelPicker->setInsertPolicy(QComboBox::NoInsert);
    m_modelPicker->lineEdit()->setPlaceholderText(tr("The first model the server lists"));
    connect(m_modelPicker, &QComboBox::textActivated, m_model, &LLMsPrefsPaneModel::chooseExternalModel);
    connect(m_modelPicker->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { m_model->chooseExternalModel(m_modelPicker->currentText()); });
    form->addRow(tr("Model"), m_modelPicker);
    m_rows->addLayout(form);

    m_check = llmsAddCheckRow(m_rows, m_section, tr("Check connection"), tr("Checking…"));
    // The check takes what the fields show: a key still in its field is the one tried.
    connect(m_check.button, &QPushButton::clicked, this,
            [this] { m_model->checkExternalConnectionInTask(m_key->text()); });
    connect(m_model, &LLMsPrefsPaneModel::externalAPIKeyChecked, this, [this](const QString& key) {
        // Only the key checked: one typed since then stays.
        if (m_key->text().trimmed() == key)
            m_key->clear();
    });

    connect(m_model, &LLMsPrefsPaneModel::changed, this, &LLMsExternalAPIPanel::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    refresh();
}

void LLMsExternalAPIPanel::submitTypedKey()
{
    if (m_key->text().trimmed().isEmpty())
        return;
    m_model->submitExternalAPIKey(m_key->text());
    m_key->clear();
}

void LLMsExternalAPIPanel::refresh()
{
    const LLMsPrefsPaneModel& m = *m_model;
    llmsShowChecked(m_switch, m.engineChoice.useExternalBackend);
    setFieldTextQuietly(m_address, m.engineChoice.backendURLField);
    // The field empties once a key is sent: the state and the field's own text say it is kept.
    if (!m.engineChoice.externalAPIKeySet)
        m_keyState->setText(tr("Not set"));
    else
        m_keyState->setText(m.engineChoice.externalAPIKeySaved ? tr("Saved") : tr("Set"));
    setPlaceholderTextTold(m_key, m.engineChoice.externalAPIKeySet ? tr("Key on file \u2014 enter a new key to replace")
                                                                   : tr("Optional"));
    // Cleared from the keyboard, the keys stay in the emptied field, for a new key.
    DisabledControlKeys::setEnabled(m_clearKey, m.engineChoice.externalAPIKeySet, m_key);
    // Where the key is kept, said only of a key there is: a keyring that answers may still refuse
    // to store one.
    QString keyStorage;
    if (m.engineChoice.externalAPIKeySet && m.engineChoice.externalAPIKeyInKeyring) {
        QString file = m.engineChoice.externalAPIKeyFile;
        const QString home = QDir::homePath();
        if (file.startsWith(home + QLatin1Char('/')))
            file = QStringLiteral("~") + file.mid(home.size());
        keyStorage = *m.engineChoice.externalAPIKeyInKeyring
            ? tr("Kept in the desktop's keyring.")
            : tr("No keyring answered: the key is kept in %1, readable only by you.").arg(file);
    }
    llmsShowText(m_keyStorage, keyStorage);
    llmsShowText(m_keyRefusal, m.engineChoice.externalAPIKeyRefusal);
    {
        const QSignalBlocker blocker(m_modelPicker);
        QStringList items = m.engineChoice.externalModels;
        if (!m.engineChoice.externalModel.isEmpty() && !items.contains(m.engineChoice.externalModel))
            items.prepend(m.engineChoice.externalModel);
        QStringList shown;
        for (int i = 0; i < m_modelPicker->count(); ++i)
            shown.append(m_modelPicker->itemText(i));
        if (shown != items) {
            m_modelPicker->clear();
            m_modelPicker->addItems(items);
        }
        if (!m_modelPicker->lineEdit()->hasFocus())
            m_modelPicker->setCurrentText(m.engineChoice.externalModel);
    }
    llmsShowCheck(m_check, m.engineChoice.externalCheckBusy, m.engineChoice.externalCheckMessage);
    applyTheme();
}

void LLMsExternalAPIPanel::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setTextColor(m_check.result, m_model->engineChoice.externalCheckOK ? theme.status.ok : theme.status.warn);
}
