#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/AwaitTask.h"
#include "app/BackendEndpointCalls.h"
#include "app/Conversation.h"
#include "app/PythonBackend.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "support/ForgetComposerDrafts.h"
#include "support/TestRegistry.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ContentView.h"
#include "window/ConversationListModel.h"
#include "window/ContentViewStandinWindow.h"
#include "window/KavoAppMainChat.h"
#include "window/DataCommandPrompter.h"
#include "window/DataPackageCommands.h"
#include "window/KavoApp.h"
#include "window/MainWorkspaces.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {

// Answers the restore's questions with the backup it is given and its consent.
class RestoreDraftsPrompter final : public DataCommandPrompter
{
public:
    explicit RestoreDraftsPrompter(QString backup)
        : m_backup(std::move(backup))
    {
    }
    QStringList alerts;

    QCoro::Task<std::optional<QString>> chooseBackupFolder(CancelToken) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> chooseRestoreItem(CancelToken) override { co_return m_backup; }
    QCoro::Task<std::optional<QString>> chooseSaveFile(CancelToken, QString, FileKind) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> chooseOpenFile(CancelToken, FileKind) override { co_return std::nullopt; }
    QCoro::Task<BackupExistsChoice> confirmBackupExists(CancelToken) override { co_return BackupExistsChoice::Cancel; }
    QCoro::Task<std::optional<bool>> askIncludeEncryptionKey(CancelToken) override { co_return std::nullopt; }
    QCoro::Task<bool> confirmOverwrite(CancelToken) override { co_return false; }
    QCoro::Task<bool> confirmRestore(CancelToken) override { co_return true; }
    QCoro::Task<> showInfoAlert(CancelToken, QString title, QString message) override
    {
        alerts << title + QStringLiteral(": ") + message;
        co_return;
    }

private:
    QString m_backup;
};

bool runCommand(const AppCommands::AsyncAction& command)
{
    return awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
               co_await token.task(command());
               co_return true;
           }, 20000)
        .value_or(false);
}

// Restores as File → Restore from Backup does, its questions answered by `prompter`; whether it
// ran to its end.
bool restoreBackup(KavoApp& app, RestoreDraftsPrompter& prompter)
{
    DataPackageCommands packages(&prompter);
    QPointer<AppState> state = app.appState();
    const BackendEndpointRef backend = endpointOf(app.backend());
    return awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
               co_await token.task(packages.restoreBackup(token, state, backend));
               co_return true;
           }, 20000)
        .value_or(false);
}

void typeInto(ChatView* chat, const QString& text)
{
    auto* field = chat->inputBar()->textView()->findChild<QTextEdit*>();
    QVERIFY(field);
    field->setFocus();
    QTest::keyClicks(field, text);
    QTRY_COMPARE(chat->composer()->inputText(), text);
}

} // namespace

// A restore while the user is typing keeps what they typed and had not sent.
class TestRestoreKeepsDrafts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        ContentViewStandin::prepareClass();
    }
    void cleanupTestCase()
    {
        forgetComposerDrafts();
        ContentViewStandin::finishClass();
    }
    void init()
    {
        ContentViewStandin::resetWindowState();
    }

    // The open conversation is in the backup, or was begun after it and is gone with the restore.
    void unsentTextOutlivesARestore_data()
    {
        QTest::addColumn<bool>("begunAfterTheBackup");
        QTest::newRow("in the backup") << false;
        QTest::newRow("begun after the backup") << true;
    }
    void unsentTextOutlivesARestore()
    {
        QFETCH(bool, begunAfterTheBackup);
        KavoApp app;
        QVERIFY(KavoAppMainChat::startWithChat(app));
        ChatView* chat = KavoAppMainChat::chat(app);
        const QString backedUp = chat->viewModel()->currentThreadID();

        QTemporaryDir backups;
        int status = 0;
        ContentViewStandin::fetch(*app.backend(), "POST", "backup/create", QJsonObject{{"path", backups.path()}}, &status);
        QCOMPARE(status, 200);
        const QString afterTheBackup = QStringLiteral("Nach der Sicherung geschrieben");
        const auto showsAfterTheBackup = [chat, &afterTheBackup] {
            const QList<ChatMessage>& shown = chat->viewModel()->messages();
            return std::any_of(shown.cbegin(), shown.cend(),
                               [&afterTheBackup](const ChatMessage& message) { return message.text == afterTheBackup; });
        };
        if (begunAfterTheBackup) {
            QVERIFY(runCommand(app.appState()->commands()->onNewTab));
            QTRY_VERIFY_WITH_TIMEOUT(chat->viewModel()->currentThreadID() != backedUp && KavoAppMainChat::isReady(app), 20000);
        } else {
            // What the backend says in the conversation reaches the chat once its stream is open.
            QTRY_VERIFY_WITH_TIMEOUT(chat->viewModel()->eventStream()->openStreamThreadID() == backedUp, 20000);
            ContentViewStandin::fetch(*app.backend(), "POST", "send",
                                      QJsonObject{{"text", afterTheBackup}, {"thread_id", backedUp}}, &status);
            QCOMPARE(status, 200);
            QTRY_VERIFY_WITH_TIMEOUT(showsAfterTheBackup(), 20000);
        }
        const QString typed = QStringLiteral("Noch nicht gesendet: Gruesse an Joerg");
        typeInto(chat, typed);

        RestoreDraftsPrompter prompter(backups.path());
        QVERIFY(restoreBackup(app, prompter));
        // Only the word of where the chats replaced were kept.
        QCOMPARE(prompter.alerts.size(), 1);
        QVERIFY(prompter.alerts.first().startsWith(DataCommandPrompter::restoredTitle()));
        QTRY_VERIFY_WITH_TIMEOUT(KavoAppMainChat::isReady(app), 20000);
        // A conversation begun after the backup is gone: its text comes into the one shown.
        QCOMPARE(chat->viewModel()->currentThreadID(), backedUp);
        // The conversation shown is read again: what was said after the backup is gone from it.
        QTRY_VERIFY_WITH_TIMEOUT(!showsAfterTheBackup(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(chat->composer()->inputText(), typed, 5000);
        ComposerDraftStore::shared().waitForFiles();
        // Kept by the application's store (which writes it through to its file) under the
        // conversation it is in now, and under none that is gone.
        const ComposerDraftStore& kept = ComposerDraftStore::shared();
        QCOMPARE(kept.text(ComposerDraftStore::mainComposerKey, backedUp), typed);
        QCOMPARE(kept.threads(ComposerDraftStore::mainComposerKey), QStringList{backedUp});
        app.backend()->stop();
    }

    // A note made after the backup is gone with the restore, and so is the vault's line telling
    // of its making: what the status line says is of the store shown.
    void theVaultsStatusLineGoesWithTheStoreReplaced()
    {
        KavoApp app;
        QVERIFY(KavoAppMainChat::startWithChat(app));
        ContentView* content = app.mainWindow()->findChild<ContentView*>();
        QVERIFY(content);
        QTemporaryDir backups;
        int status = 0;
        ContentViewStandin::fetch(*app.backend(), "POST", "backup/create", QJsonObject{{"path", backups.path()}}, &status);
        QCOMPARE(status, 200);
        content->workspaces()->setMode(MainWorkspaceMode::Vault);
        VaultNavigatorColumn* navigator = nullptr;
        QTRY_VERIFY((navigator = content->findChild<VaultNavigatorColumn*>()) && navigator->isVisible());
        VaultWorkspaceSession* session = content->workspaces()->vaultWorkspaceSession();
        QTRY_VERIFY_WITH_TIMEOUT(navigator->newNoteButton()->isEnabled(), 20000);
        navigator->newNoteButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(session->uploadStatus(), std::optional<QString>(QStringLiteral("New note created")), 20000);

        RestoreDraftsPrompter prompter(backups.path());
        QVERIFY(restoreBackup(app, prompter));
        QTRY_COMPARE_WITH_TIMEOUT(session->uploadStatus(), std::optional<QString>(), 10000);
        app.backend()->stop();
    }

    // The same holds for any switch: text typed in a conversation left waits there for it.
    void unsentTextWaitsInTheConversationLeft()
    {
        KavoApp app;
        QVERIFY(KavoAppMainChat::startWithChat(app));
        ChatView* chat = KavoAppMainChat::chat(app);
        const QString first = chat->viewModel()->currentThreadID();
        typeInto(chat, QStringLiteral("Erst morgen senden"));
        QVERIFY(runCommand(app.appState()->commands()->onNewTab));
        QTRY_VERIFY_WITH_TIMEOUT(chat->viewModel()->currentThreadID() != first && KavoAppMainChat::isReady(app), 20000);
        QCOMPARE(chat->composer()->inputText(), QString());

        ContentView* content = app.mainWindow()->findChild<ContentView*>();
        std::optional<Conversation> back;
        for (const Conversation& conversation : content->listModel()->conversations())
            if (conversation.threadID == first)
                back = conversation;
        QVERIFY(back);
        QVERIFY(awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
            co_await token.task(app.appState()->commands()->onOpenConversation(*back));
            co_return true;
        }, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(chat->viewModel()->currentThreadID() == first && KavoAppMainChat::isReady(app), 20000);
        QTRY_COMPARE(chat->composer()->inputText(), QStringLiteral("Erst morgen senden"));
        app.backend()->stop();
    }
};

KAVO_TEST(TestRestoreKeepsDrafts)
#include "TestRestoreKeepsDrafts.moc"
