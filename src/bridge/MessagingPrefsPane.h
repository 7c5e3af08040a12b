#pragma once

#include "app/DeclaredPreferences.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "bridge/MessagingGatewaySettings.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <list>
#include <optional>

class PreferencesViewModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Settings pane of the "messaging" entry: the messaging gateway that lets the person reach the
// agent from the phone (iMessage Note to Self, a Discord bot). It edits the "_config_messaging"
// section of the backend preferences, keeps the Discord bot token in the keychain, and runs the
// access check and the Discord connection test through the backend.
class MessagingPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    MessagingPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);
    ~MessagingPrefsPane() override;

    // The six text fields, in focus order.
    enum class Field { ImessageHandles, ImessagePrefix, ImessageReplyMarker, DiscordToken, DiscordChannels, DiscordPrefix };

    void loadFromPreferences();
    // The section as the next save sends it (the token only when it changed since it was sent).
    QJsonObject messagingConfig() const;
    void saveNow();
    QCoro::Task<> save(CancelToken token);
    QCoro::Task<> checkImessageAccess(CancelToken token);
    QCoro::Task<> testDiscordConnection(CancelToken token);
    static void openFullDiskAccessSettings();

    MessagingGatewaySettings settings() const { return m_settings; }
    bool hasLoaded() const { return m_hasLoaded; }
    bool isSaving() const { return m_isSaving; }
    QLineEdit* field(Field which) const;
    QCheckBox* gatewaySwitch() const { return m_gatewayEnabled; }
    QCheckBox* imessageSwitch() const { return m_imessageEnabled; }
    QCheckBox* discordSwitch() const { return m_discordEnabled; }
    QCheckBox* mentionSwitch() const { return m_mentionRequired; }
    QSpinBox* rateLimitStepper() const { return m_rateLimit; }
    QSpinBox* pollStepper() const { return m_pollSeconds; }
    QPushButton* imessageSaveButton() const { return m_imessageSave; }
    QPushButton* discordSaveButton() const { return m_discordSave; }
    QPushButton* checkAccessButton() const { return m_checkAccess; }
    QPushButton* testConnectionButton() const { return m_testConnection; }
    QLabel* promptCaption() const { return m_promptCaption; }
    // The alert on screen, if any.
    QMessageBox* alert() const { return m_alert; }

signals:
    void loaded();
    void saveFinished();
    void alertShown(const QString& title, const QString& text);

protected:
    void reload() override { loadFromPreferences(); }
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void declarePreferences();
    void readControls();
    void fillControls();
    void refreshButtons();
    void showAlert(const QString& title, const QString& text, bool offerFullDiskAccess);
    void storeDiscordToken();
    void startTask(std::function<QCoro::Task<>(CancelToken)> body);

    QPointer<PreferencesViewModel> m_viewModel;
    PreferencesEnvironment m_environment;
    MessagingGatewaySettings m_settings;
    // The switches, bound to the settings' fields and saved with the whole section.
    DeclaredPreferences m_preferences;
    struct GatewaySwitch
    {
        // The part of the section that holds `key`; empty for the section's own keys.
        QString group;
        QString key;
        QString name;
    };
    QList<GatewaySwitch> m_switches;
    bool m_hasLoaded = false;
    bool m_isSaving = false;
    bool m_filling = false;
    // The token the backend holds as far as this pane knows; a save sends the field's token only
    // when it differs (secrets go to the backend once).
    QString m_sentToken;
    quint64 m_loadGeneration = 0;

    QCheckBox* m_gatewayEnabled = nullptr;
    QSpinBox* m_rateLimit = nullptr;
    QCheckBox* m_imessageEnabled = nullptr;
    QLabel* m_promptCaption = nullptr;
    QLineEdit* m_handles = nullptr;
    QLineEdit* m_imessagePrefix = nullptr;
    QLineEdit* m_replyMarker = nullptr;
    QSpinBox* m_pollSeconds = nullptr;
    QPushButton* m_imessageSave = nullptr;
    QPushButton* m_checkAccess = nullptr;
    QCheckBox* m_discordEnabled = nullptr;
    QLineEdit* m_discordToken = nullptr;
    QLineEdit* m_discordChannels = nullptr;
    QLineEdit* m_discordPrefix = nullptr;
    QCheckBox* m_mentionRequired = nullptr;
    QPushButton* m_discordSave = nullptr;
    QPushButton* m_testConnection = nullptr;
    QPointer<QMessageBox> m_alert;

    OwnedTask m_loadTask;
    std::list<OwnedTask> m_tasks; // last: cancelled before the rest goes
};
