#include "bridge/MessagingPrefsPane.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/KavoNotifications.h"
#include "app/ModalDialogs.h"
#include "app/PreferencesViewModel.h"
#include "app/PreferencesPageFrame.h"
#include "design/BusyButtonFocus.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/Keychain.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kMessagingSectionKey = QStringLiteral("_config_messaging");
const QString kDiscordKeychainService = QStringLiteral("kavo-discord");
const QString kDiscordKeychainAccount = QStringLiteral("bot_token");

QLabel* messagingCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::caption(label->font()));
    setTextColor(label, ThemeLookup::currentTheme().ink.secondary);
    ThemeLookup::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    return label;
}

QSpinBox* messagingStepper(int minimum, int maximum, const QString& prefix, QWidget* parent)
{
    auto* stepper = new QSpinBox(parent);
    stepper->setRange(minimum, maximum);
    stepper->setSingleStep(1);
    stepper->setPrefix(prefix);
    stepper->setSuffix(QStringLiteral("s"));
    return stepper;
}

QLineEdit* messagingField(const QString& title, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(title);
    return field;
}

// A text field with its title on the left, as a form row.
QWidget* messagingRow(const QString& title, QLineEdit* field, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(230);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field, 1);
    return row;
}

QString messagingPromptCaptionText(const QString& example)
{
    return QStringLiteral("Text yourself from your iPhone with the prefix below (for example “") + example
           + QStringLiteral("”). Kavo only answers messages you send to yourself — never other people. Requires read access to the Messages database for Kavo. It cannot be requested automatically: make the database readable, then quit completely (Ctrl+Q) and reopen.");
}

} // namespace

MessagingPrefsPane::MessagingPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : PreferencesPage(PreferencesPane::Messaging, parent), m_viewModel(viewModel), m_environment(environment),
      m_preferences(viewModel)
{
    setObjectName(QStringLiteral("MessagingPrefsPane"));
    declarePreferences();
    const auto [scroll, content, column] = makePreferencesPageFrame(this);

    auto* gateway = new QGroupBox(tr("Message Gateway"), content);
    auto* gatewayLayout = new QVBoxLayout(gateway);
    m_gatewayEnabled = declaredCheckBox(&m_preferences, m_preferences.nameOf(m_settings.gatewayEnabled), gateway);
    m_rateLimit = messagingStepper(0, 120, tr("Rate limit: "), gateway);
    gatewayLayout->addWidget(m_gatewayEnabled);
    gatewayLayout->addWidget(m_rateLimit, 0, Qt::AlignLeft);
    gatewayLayout->addWidget(messagingCaption(
        tr("iMessage settings apply within a few seconds. Discord settings need a background runner restart."), gateway));
    column->addWidget(gateway);

    auto* imessage = new QGroupBox(tr("iMessage (phone reach)"), content);
    auto* imessageLayout = new QVBoxLayout(imessage);
    m_imessageEnabled = declaredCheckBox(&m_preferences, m_preferences.nameOf(m_settings.imessageEnabled), imessage);
    m_promptCaption = messagingCaption(QString(), imessage);
    m_handles = messagingField(tr("Your phone or Apple ID"), imessage);
    m_imessagePrefix = messagingField(tr("Trigger prefix"), imessage);
    m_replyMarker = messagingField(tr("Reply marker"), imessage);
    m_pollSeconds = messagingStepper(1, 30, tr("Poll every "), imessage);
    imessageLayout->addWidget(m_imessageEnabled);
    imessageLayout->addWidget(m_promptCaption);
    imessageLayout->addWidget(messagingRow(tr("Your phone or Apple ID"), m_handles, imessage));
    imessageLayout->addWidget(messagingCaption(
        tr("Not sure which to use? Leave this empty and press Check access — Kavo will find your Note-to-Self conversations for you."),
        imessage));
    imessageLayout->addWidget(messagingRow(tr("Trigger prefix"), m_imessagePrefix, imessage));
    imessageLayout->addWidget(messagingRow(tr("Reply marker"), m_replyMarker, imessage));
    imessageLayout->addWidget(messagingCaption(
        tr("Your messages and Kavo's replies look identical in Note to Self, so replies start with this mark. Leave it empty to send unmarked."),
        imessage));
    imessageLayout->addWidget(m_pollSeconds, 0, Qt::AlignLeft);
    auto* imessageButtons = new QHBoxLayout;
    imessageButtons->setSpacing(12);
    // Each gateway has its own Save: its name says which one it keeps (refreshButtons).
    m_imessageSave = new QPushButton(tr("Save"), imessage);
    m_checkAccess = new QPushButton(tr("Check access"), imessage);
    imessageButtons->addStretch(1);
    imessageButtons->addWidget(m_imessageSave);
    imessageButtons->addWidget(m_checkAccess);
    imessageButtons->addStretch(1);
    imessageLayout->addLayout(imessageButtons);
    column->addWidget(imessage);

    auto* discord = new QGroupBox(tr("Discord"), content);
    auto* discordLayout = new QVBoxLayout(discord);
    m_discordEnabled = declaredCheckBox(&m_preferences, m_preferences.nameOf(m_settings.discordEnabled), discord);
    m_discordToken = messagingField(tr("Bot token"), discord);
    m_discordToken->setEchoMode(QLineEdit::Password);
    m_discordChannels = messagingField(tr("Channel IDs (comma-separated)"), discord);
    m_discordPrefix = messagingField(tr("Command prefix"), discord);
    m_mentionRequired =
        declaredCheckBox(&m_preferences, m_preferences.nameOf(m_settings.discordMentionRequired), discord);
    discordLayout->addWidget(m_discordEnabled);
    discordLayout->addWidget(messagingRow(tr("Bot token"), m_discordToken, discord));
    discordLayout->addWidget(messagingRow(tr("Channel IDs (comma-separated)"), m_discordChannels, discord));
    discordLayout->addWidget(messagingRow(tr("Command prefix"), m_discordPrefix, discord));
    discordLayout->addWidget(m_mentionRequired);
    auto* discordButtons = new QHBoxLayout;
    discordButtons->setSpacing(12);
    m_discordSave = new QPushButton(tr("Save"), discord);
    m_testConnection = new QPushButton(tr("Test Connection"), discord);
    discordButtons->addStretch(1);
    discordButtons->addWidget(m_discordSave);
    discordButtons->addWidget(m_testConnection);
    discordButtons->addStretch(1);
    discordLayout->addLayout(discordButtons);
    column->addWidget(discord);
    column->addStretch(1);

    fillControls();

    // Switches (declared) and steppers save at once; text fields on Return (awaited) and when focus leaves.
    for (QSpinBox* stepper : {m_rateLimit, m_pollSeconds})
        connect(stepper, &QSpinBox::valueChanged, this, [this] { readControls(); if (!m_filling) saveNow(); });
    for (QLineEdit* edit : {m_handles, m_imessagePrefix, m_replyMarker, m_discordToken, m_discordChannels, m_discordPrefix}) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this] { readControls(); refreshButtons(); });
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            readControls();
            startTask([this](CancelToken token) { return save(token); });
        });
    }
    connect(m_imessagePrefix, &QLineEdit::textEdited, this,
            [this] { m_promptCaption->setText(messagingPromptCaptionText(m_settings.promptExample())); });
    for (QPushButton* button : {m_imessageSave, m_discordSave}) {
        connect(button, &QPushButton::clicked, this, [this] {
            readControls();
            startTask([this](CancelToken token) { return save(token); });
        });
    }
    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    connect(saveShortcut, &QShortcut::activated, m_imessageSave, [this] {
        if (m_imessageSave->isEnabled())
            m_imessageSave->click();
    });
    connect(m_checkAccess, &QPushButton::clicked, this, [this] {
        readControls();
        startTask([this](CancelToken token) { return checkImessageAccess(token); });
    });
    connect(m_testConnection, &QPushButton::clicked, this, [this] {
        readControls();
        startTask([this](CancelToken token) { return testDiscordConnection(token); });
    });
    reloadFrom(m_viewModel);
}

MessagingPrefsPane::~MessagingPrefsPane() = default;

QLineEdit* MessagingPrefsPane::field(Field which) const
{
    switch (which) {
    case Field::ImessageHandles:
        return m_handles;
    case Field::ImessagePrefix:
        return m_imessagePrefix;
    case Field::ImessageReplyMarker:
        return m_replyMarker;
    case Field::DiscordToken:
        return m_discordToken;
    case Field::DiscordChannels:
        return m_discordChannels;
    case Field::DiscordPrefix:
        return m_discordPrefix;
    }
    return nullptr;
}

void MessagingPrefsPane::declarePreferences()
{
    // Each switch shows its key of the section (`group` its part of it, empty for the section's
    // own) and saves the whole section at once, the token kept in the keychain first.
    const auto gatewaySwitch = [this](const QString& group, const QString& key, const QString& label, bool& field) {
        PreferenceDeclaration declaration{key, false, label};
        declaration.section = kMessagingSectionKey;
        declaration.name = group.isEmpty() ? kMessagingSectionKey + u'.' + key
                                           : kMessagingSectionKey + u'.' + group + u'.' + key;
        declaration.readStore = [group, key](const PreferencesViewModel& store) {
            QJsonObject part = store.preferenceValue(kMessagingSectionKey);
            if (!group.isEmpty())
                part = part.value(group).toObject();
            return QJsonValue(part.value(key).toBool(false));
        };
        declaration.savedBy = [this] {
            readControls();
            saveNow();
        };
        m_switches.append({group, key, m_preferences.add(std::move(declaration), field)});
    };
    gatewaySwitch(QString(), QStringLiteral("enabled"), tr("Enable messaging gateway"), m_settings.gatewayEnabled);
    gatewaySwitch(QStringLiteral("imessage"), QStringLiteral("enabled"), tr("Enable iMessage Note to Self"),
                  m_settings.imessageEnabled);
    gatewaySwitch(QStringLiteral("discord"), QStringLiteral("enabled"), tr("Enable Discord bot"),
                  m_settings.discordEnabled);
    gatewaySwitch(QStringLiteral("discord"), QStringLiteral("mention_required"), tr("Require @mention"),
                  m_settings.discordMentionRequired);
}

void MessagingPrefsPane::startTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_tasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_tasks.emplace_back();
    m_tasks.back().start(std::move(body));
}

void MessagingPrefsPane::readControls()
{
    if (m_filling)
        return;
    m_settings.rateLimitSeconds = m_rateLimit->value();
    m_settings.imessageSelfHandles = m_handles->text();
    m_settings.imessagePrefix = m_imessagePrefix->text();
    m_settings.imessageReplyMarker = m_replyMarker->text();
    m_settings.imessagePollSeconds = m_pollSeconds->value();
    m_settings.discordToken = m_discordToken->text();
    m_settings.discordChannels = m_discordChannels->text();
    m_settings.discordPrefix = m_discordPrefix->text();
}

void MessagingPrefsPane::fillControls()
{
    m_filling = true;
    m_rateLimit->setValue(m_settings.rateLimitSeconds);
    m_handles->setText(m_settings.imessageSelfHandles);
    m_imessagePrefix->setText(m_settings.imessagePrefix);
    m_replyMarker->setText(m_settings.imessageReplyMarker);
    m_pollSeconds->setValue(m_settings.imessagePollSeconds);
    m_discordToken->setText(m_settings.discordToken);
    m_discordChannels->setText(m_settings.discordChannels);
    m_discordPrefix->setText(m_settings.discordPrefix);
    m_filling = false;
    // The steppers may have clamped a stored value.
    m_settings.rateLimitSeconds = m_rateLimit->value();
    m_settings.imessagePollSeconds = m_pollSeconds->value();
    m_promptCaption->setText(messagingPromptCaptionText(m_settings.promptExample()));
    refreshButtons();
}

void MessagingPrefsPane::refreshButtons()
{
    m_imessageSave->setText(m_isSaving ? tr("Saving…") : tr("Save"));
    m_discordSave->setText(m_isSaving ? tr("Saving…") : tr("Save"));
    const QString imessageName = m_isSaving ? tr("Saving iMessage settings…") : tr("Save iMessage settings");
    const QString discordName = m_isSaving ? tr("Saving Discord settings…") : tr("Save Discord settings");
    if (m_imessageSave->accessibleName() != imessageName)
        m_imessageSave->setAccessibleName(imessageName);
    if (m_discordSave->accessibleName() != discordName)
        m_discordSave->setAccessibleName(discordName);
    // While a save runs the keys wait on the pane, not on the settings search.
    for (QPushButton* save : {m_imessageSave, m_discordSave})
        BusyButtonFocus::setBusy(save, m_isSaving, this);
    m_testConnection->setEnabled(!m_discordToken->text().isEmpty());
}

void MessagingPrefsPane::loadFromPreferences()
{
    if (!m_viewModel)
        return;
    const QJsonObject section = m_viewModel->preferenceValue(kMessagingSectionKey);
    const bool tokenOnBackend = section.value(QLatin1String("discord")).toObject().value(QLatin1String("token_set")).toBool();
    const quint64 generation = ++m_loadGeneration;
    m_loadTask.start([this, section, tokenOnBackend, generation](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QByteArray>> reading = keychainRead(kDiscordKeychainService, kDiscordKeychainAccount);
        const std::optional<QByteArray> stored = co_await token.task(std::move(reading));
        if (generation != m_loadGeneration)
            co_return;
        m_settings.load(section);
        m_preferences.load();
        if (stored)
            m_settings.discordToken = QString::fromUtf8(*stored);
        // The backend already holds the token it reports as set; one typed later goes out once.
        m_sentToken = tokenOnBackend ? m_settings.discordToken : QString();
        fillControls();
        m_hasLoaded = true;
        emit loaded();
    });
}

QJsonObject MessagingPrefsPane::messagingConfig() const
{
    std::optional<QString> tokenToSend;
    if (m_settings.discordToken != m_sentToken)
        tokenToSend = m_settings.discordToken;
    QJsonObject section = m_settings.section(tokenToSend);
    for (const GatewaySwitch& declared : m_switches) {
        const QJsonValue value = m_preferences.value(declared.name);
        if (declared.group.isEmpty()) {
            section.insert(declared.key, value);
            continue;
        }
        QJsonObject part = section.value(declared.group).toObject();
        part.insert(declared.key, value);
        section.insert(declared.group, part);
    }
    return section;
}

void MessagingPrefsPane::storeDiscordToken()
{
    const QString tokenText = m_settings.discordToken;
    startTask([tokenText](CancelToken token) -> QCoro::Task<> {
        if (tokenText.isEmpty()) {
            QCoro::Task<bool> deleting = keychainDelete(kDiscordKeychainService, kDiscordKeychainAccount);
            co_await token.task(std::move(deleting));
        } else {
            QCoro::Task<bool> saving = keychainSave(kDiscordKeychainService, kDiscordKeychainAccount, tokenText.toUtf8());
            co_await token.task(std::move(saving));
        }
    });
}

void MessagingPrefsPane::saveNow()
{
    if (!m_hasLoaded || !m_viewModel)
        return;
    storeDiscordToken();
    m_viewModel->savePreferences({{kMessagingSectionKey, messagingConfig()}});
    m_sentToken = m_settings.discordToken;
}

QCoro::Task<> MessagingPrefsPane::save(CancelToken token)
{
    if (!m_hasLoaded || !m_viewModel)
        co_return;
    m_isSaving = true;
    refreshButtons();
    storeDiscordToken();
    const QString tokenBeingSent = m_settings.discordToken;
    QCoro::Task<bool> saving = m_viewModel->saveAndWait(token, {{kMessagingSectionKey, messagingConfig()}});
    const bool accepted = co_await token.task(std::move(saving));
    if (accepted)
        m_sentToken = tokenBeingSent;
    m_isSaving = false;
    refreshButtons();
    emit saveFinished();
}

QCoro::Task<> MessagingPrefsPane::checkImessageAccess(CancelToken token)
{
    if (!m_viewModel || !m_viewModel->backendConnection())
        co_return;
    QCoro::Task<> saving = save(token);
    co_await token.task(std::move(saving));
    const QJsonObject body{
        {QStringLiteral("self_handles"), QJsonArray::fromStringList(MessagingGatewaySettings::commaList(m_settings.imessageSelfHandles))},
        {QStringLiteral("prefix"), m_settings.imessagePrefix}};
    QCoro::Task<BackendReply> request = m_viewModel->requestData(token, QStringLiteral("preferences/messaging/imessage/test"),
                                                                 "POST", {}, body, std::chrono::seconds(30));
    const BackendReply reply = co_await token.task(std::move(request));
    const std::optional<QJsonValue> json = reply.json();
    QString message;
    if (!json || !json->isObject()) {
        message = QStringLiteral("Request failed — is the backend running?");
    } else {
        QString fillIn;
        message = MessagingGatewaySettings::accessCheckMessage(json->toObject(), m_settings.imessageSelfHandles,
                                                               m_settings.imessagePrefix, &fillIn);
        if (!fillIn.isEmpty()) {
            m_settings.imessageSelfHandles = fillIn;
            m_handles->setText(fillIn);
            QCoro::Task<> savingAgain = save(token);
            co_await token.task(std::move(savingAgain));
        }
    }
    showAlert(QStringLiteral("iMessage access"), message, true);
}

QCoro::Task<> MessagingPrefsPane::testDiscordConnection(CancelToken token)
{
    if (!m_viewModel || !m_viewModel->backendConnection())
        co_return;
    const QJsonObject body{{QStringLiteral("token"), m_settings.discordToken}};
    QCoro::Task<BackendReply> request = m_viewModel->requestData(token, QStringLiteral("preferences/messaging/discord/test"),
                                                                 "POST", {}, body, std::chrono::seconds(30));
    const BackendReply reply = co_await token.task(std::move(request));
    const std::optional<QJsonValue> json = reply.json();
    QString message;
    if (!json || !json->isObject())
        message = QStringLiteral("Request failed.");
    else
        message = MessagingGatewaySettings::discordTestMessage(json->toObject());
    showAlert(QStringLiteral("Discord Test"), message, false);
}

void MessagingPrefsPane::openFullDiskAccessSettings()
{
    // Reading the Messages database needs no system-wide grant here; Kavo's access settings
    // are where its reach is managed.
    openSettingsPane(KavoNotification::openAccessSettings);
}

void MessagingPrefsPane::showAlert(const QString& title, const QString& text, bool offerFullDiskAccess)
{
    if (m_alert)
        m_alert->deleteLater();
    auto* box = new QMessageBox(this);
    box->setWindowTitle(title);
    box->setIcon(QMessageBox::Information);
    setPlainMessageBoxTexts(box, title, text);
    // Escape closes the alert as "OK" does (with a second button Qt finds no escape button).
    box->setEscapeButton(box->addButton(tr("OK"), QMessageBox::AcceptRole));
    if (offerFullDiskAccess) {
        QPushButton* open = box->addButton(tr("Open Access Settings"), QMessageBox::ActionRole);
        connect(open, &QPushButton::clicked, box, [] { openFullDiskAccessSettings(); });
    }
    makeDialogModalOver(box, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = box;
    box->open();
    emit alertShown(title, text);
}

void MessagingPrefsPane::hideEvent(QHideEvent* event)
{
    QWidget* focused = focusWidget();
    for (QLineEdit* edit : {m_handles, m_imessagePrefix, m_replyMarker, m_discordToken, m_discordChannels, m_discordPrefix}) {
        if (focused == edit) {
            readControls();
            saveNow();
            break;
        }
    }
    QWidget::hideEvent(event);
}

bool MessagingPrefsPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && isVisible()) {
        readControls();
        saveNow();
    }
    return QWidget::eventFilter(watched, event);
}
