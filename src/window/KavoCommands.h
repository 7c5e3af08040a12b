#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class AppState;
class BackgroundAgentManager;
class ConversationCommands;
class ConversationExportCommands;
class DataCommandPrompter;
class DataCommandTasks;
class DataPackageCommands;
class EncryptionKeyCommands;
class HotkeyManager;
class PythonBackend;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class Updater;

// The menu bar's commands. Nearly every item forwards to a callback of the acting state hub (the
// focused main window's, else the application's own) and is greyed out or does nothing while
// that callback is missing; titles and enabled states follow the hub, the background agent and
// the dashboard hot key. The File menu's data commands and the Edit menu's conversation commands
// run their own code.
class KavoCommands : public QObject
{
    Q_OBJECT
public:
    KavoCommands(AppState* appState, BackgroundAgentManager* bgAgent, PythonBackend* backend,
                 HotkeyManager* dashboardHotkeyManager, Updater* updaterController, DataCommandPrompter* prompter,
                 QObject* parent = nullptr);
    ~KavoCommands() override;

    // The hub the focused main window publishes; null falls back to the application's own.
    void setFocusedAppState(AppState* state);
    AppState* actingState() const;

    // Fills the menu bar: Kavo, File, Edit, View, Agent, Window and Help.
    void install(QMenuBar* menuBar);
    // Recomputes every title and enabled state (also done on each change it observes and before
    // a menu opens).
    void refresh();

    // Until the current agreement is accepted only About, Quit and the editing of the focused
    // field act; every other item is greyed out. Read at start and whenever the acceptance is
    // recorded.
    bool isAgreementAccepted() const { return m_agreementAccepted; }

    // The item of that exact title (tests, key checks); null when none.
    QAction* actionNamed(const QString& title) const;
    QList<QAction*> managedActions() const;

    // Settings and Quit of the Kavo menu; installed by whoever builds the window.
    std::function<void()> onShowSettings;
    std::function<void()> onQuit;
    // Where the update check tells its answer; defaults to a message box.
    std::function<void(const QString&)> showUpdateAnswer;

    // --- Operations ---------------------------------------------------------------------
    void createConversation();
    void openKnowledgeLibrary();
    // `number` counts from 1.
    void selectTab(int number);
    void runAgentAction(const QString& word);
    void checkForUpdates();
    void openDocumentation();
    void openDiagnostics();

    // "Dashboard (" + the display form of `key` + ")".
    static QString dashboardTitle(const QString& key);
    // The dashboard hot key as a menu key; Ctrl+Super... per the key rules, Super+Alt+D without one.
    static QKeySequence dashboardKeySequence(const HotkeyManager* manager);
    // "Background Agent: " and the status word.
    static QString agentStatusTitle(const QString& statusRawValue);
    // A title that spells its key: "Show Chat (Super+Ctrl+1)".
    static QString titleWithKey(const QString& title, const QKeySequence& key);

    static inline const QString documentationAddress = QStringLiteral("https://docs.kavo.app/");
    static inline const QString updateAnswerText
        = QStringLiteral("Kavo is updated by your system's package manager. Use it to check for a newer version.");

    ConversationCommands& conversationCommands() const { return *m_conversations; }
    ConversationExportCommands& exportCommands() const { return *m_exports; }
    DataPackageCommands& packageCommands() const { return *m_packages; }
    EncryptionKeyCommands& keyCommands() const { return *m_keys; }

protected:
    // Brings enabled states up to date just before a key of this window is matched against the
    // items' keys, since callbacks are installed without notice.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item
    {
        QPointer<QAction> action;
        std::function<QString(AppState*)> title;
        std::function<bool(AppState*)> enabled;
        bool usableBeforeAgreement = false;
        bool actsOnContent = false;
    };

    QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& key, std::function<bool(AppState*)> enabled,
                     std::function<void(AppState*)> trigger);
    // An item titled "`title` (its key)", whose menu names the key only in the title.
    QAction* addItemSpellingKey(QMenu* menu, const QString& title, const QKeySequence& key,
                                std::function<bool(AppState*)> enabled, std::function<void(AppState*)> trigger);
    void buildApplicationMenu(QMenuBar* bar);
    void buildFileMenu(QMenuBar* bar);
    void buildEditMenu(QMenuBar* bar);
    void buildViewMenu(QMenuBar* bar);
    void buildAgentMenu(QMenuBar* bar);
    void buildWindowMenu(QMenuBar* bar);
    void buildHelpMenu(QMenuBar* bar);
    void observe(AppState* state);
    void refreshAgentStatusIcon();
    // The item added last also acts before the agreement is accepted.
    void keepUsableBeforeAgreement();
    // The item added last acts on the window's content (a conversation, its tabs, its panes): it
    // does not act while the keys are on a layer covering that content (the board), out of sight.
    void keepToUncoveredContent();

    QPointer<AppState> m_appState;
    QPointer<AppState> m_focusedAppState;
    QPointer<BackgroundAgentManager> m_bgAgent;
    QPointer<PythonBackend> m_backend;
    QPointer<HotkeyManager> m_dashboardHotkeyManager;
    QPointer<Updater> m_updaterController;
    QList<Item> m_items;
    QPointer<QAction> m_dashboardItem;
    QPointer<QAction> m_agentStatusItem;
    QList<QMetaObject::Connection> m_focusedConnections;
    QPointer<QWidget> m_window;
    bool m_agreementAccepted = false;

    ConversationCommands* m_conversations;
    ConversationExportCommands* m_exports;
    DataPackageCommands* m_packages;
    EncryptionKeyCommands* m_keys;
    std::unique_ptr<DataCommandTasks> m_tasks;
};
