#pragma once

#include "app/DeclaredPreferences.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class BrowserExtensionSection;
class InlineSpinner;
class PaneAction;
class PreferencesViewModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Settings pane of the "network" entry: how the backend searches the web (local or remote
// SearXNG, the public fallback, paid APIs as a last resort), the local engine's container and
// the browser extension. Every value lives in the backend's preferences.
class NetworkPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    NetworkPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);
    ~NetworkPrefsPane() override;

    static const QString& defaultBaseURL();
    static const QString& defaultFallbackURL();
    // A Bool as it is, a number as non-zero; anything else gives `fallback`.
    static bool jsonBool(const std::optional<QJsonValue>& value, bool fallback);
    // Decimal digits with an optional sign, nothing else; nothing beyond 64 bits.
    static std::optional<qint64> parsePort(const QString& text);
    // The loopback URL of the local engine for the typed port (8888 when it does not parse).
    static QString localEngineURL(const QString& port);

    // What the pane's state would save as "_config_search" right now.
    QJsonObject searchSectionToSave() const;
    // The base URL, port or fallback URL that would be saved differs from the stored one.
    bool searchFieldsDifferFromStored() const;

    void loadFromPreferences();
    void saveSearchPreferences();
    void submitPort();
    void refreshSearxngStatus();
    void performSearxngAction(const QString& action);

    bool useLocalDocker() const { return m_useLocalDocker; }
    QString baseURL() const { return m_baseURL; }
    QString searxngStatus() const { return m_searxngStatus; }
    std::optional<QString> actionError() const { return m_actionError; }
    std::optional<QString> actionStatus() const { return m_actionStatus; }
    std::optional<QString> searchPrefsError() const { return m_searchPrefsError; }
    bool braveApiKeySet() const { return m_brave.keySet; }
    bool tavilyApiKeySet() const { return m_tavily.keySet; }
    bool searchPrefsHydrated() const { return m_searchPrefsHydrated; }

    QLabel* paidKeyCaption() const { return m_paidKeyCaption; }
    QCheckBox* localDockerSwitch() const { return m_localDocker; }
    QLineEdit* baseURLField() const { return m_baseURLField; }
    QLineEdit* portField() const { return m_portField; }
    QLineEdit* fallbackField() const { return m_fallbackField; }
    QLineEdit* braveKeyField() const { return m_brave.field; }
    QLineEdit* tavilyKeyField() const { return m_tavily.field; }
    QPushButton* braveClearButton() const { return m_brave.clear; }
    QPushButton* braveSaveButton() const { return m_brave.save; }
    QPushButton* actionButton(const QString& action) const;
    QLabel* searxngStatusLabel() const { return m_statusWord; }
    QLabel* searchErrorLine() const { return m_searchError; }
    QLabel* actionStatusLine() const { return m_actionStatusLine; }
    QLabel* actionErrorLine() const { return m_actionErrorLine; }
    BrowserExtensionSection* browserExtension() const { return m_extension; }

    // How often a running setup is asked how it goes (tests shorten it).
    void setSetupPollIntervalMs(int ms) { m_setupPollMs = ms; }

signals:
    void searchSaveFinished();
    void statusRefreshed();
    void actionFinished();

protected:
    void reload() override { loadFromPreferences(); }
    void showEvent(QShowEvent* event) override;

private:
    struct ApiKeyBlock
    {
        QString placeholder;
        QLineEdit* field = nullptr;
        QPushButton* clear = nullptr;
        QPushButton* save = nullptr;
        bool keySet = false;
        bool clearOnSave = false;
    };

    QWidget* buildPrivacySection();
    QWidget* buildSearxngSection();
    QWidget* buildDockerSection();
    QWidget* buildPaidSection();
    QWidget* buildApiKeyBlock(ApiKeyBlock& block, const QString& caption, const QString& linkTitle, const QString& link,
                              QWidget* parent);
    void clearKey(ApiKeyBlock& block);
    void declarePreferences();
    void localDockerChanged();
    void showBaseURLRow();
    void refreshKeyBlocks();
    void setSearchPrefsError(const std::optional<QString>& text);
    void setActionError(const std::optional<QString>& text);
    void setActionStatus(const std::optional<QString>& text);
    void showPerformingAction(bool performing);
    void setSearxngStatus(const QString& status);
    QCoro::Task<> saveSearch(CancelToken token);
    QCoro::Task<> refreshStatus(CancelToken token);
    QCoro::Task<> runAction(CancelToken token, QString action);
    QCoro::Task<> runLocalSearchSetup(CancelToken token);

    QPointer<PreferencesViewModel> m_viewModel;
    // The switches kept in "_config_search", each saved with the whole section.
    DeclaredPreferences m_preferences;
    QStringList m_searchSwitches;
    QString m_localDockerName;

    bool m_useLocalDocker = true;
    QString m_baseURL;
    QString m_baseURLBeforeLocal;
    QString m_searxngStatus = QStringLiteral("unknown");
    std::optional<QString> m_actionError;
    std::optional<QString> m_actionStatus;
    bool m_searchPrefsHydrated = false;
    std::optional<QString> m_searchPrefsError;
    int m_setupPollMs = 1500;

    QLabel* m_paidKeyCaption = nullptr;
    QCheckBox* m_localDocker = nullptr;
    QLineEdit* m_baseURLField = nullptr;
    QLineEdit* m_portField = nullptr;
    QLineEdit* m_fallbackField = nullptr;
    // The field whose edit Return just ended (Return saves by itself).
    QLineEdit* m_endedWithReturn = nullptr;
    QLabel* m_statusWord = nullptr;
    QList<QPushButton*> m_actionButtons;
    InlineSpinner* m_spinner = nullptr;
    QLabel* m_actionStatusLine = nullptr;
    QLabel* m_actionErrorLine = nullptr;
    QLabel* m_searchError = nullptr;
    ApiKeyBlock m_brave;
    ApiKeyBlock m_tavily;
    QList<QWidget*> m_searchControls;
    BrowserExtensionSection* m_extension = nullptr;
    // Declared last: cancelled before the rest goes. Saves and status reads may overlap; the
    // engine's actions run one at a time.
    std::unique_ptr<PaneAction> m_requests;
    std::unique_ptr<PaneAction> m_searxngAction;
};
