#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/AwaitTask.h"
#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandinWindow.h"
#include "window/DataCommandPrompter.h"
#include "window/DataPackageCommands.h"
#include "window/KavoApp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// Answers the restore's one question with the backup it is given.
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
    QCoro::Task<> showInfoAlert(CancelToken, QString title, QString message) override
    {
        alerts << title + QStringLiteral(": ") + message;
        co_return;
    }

private:
    QString m_backup;
};

ChatView* restoreDraftsChat(const KavoApp& app)
{
    ContentView* content = app.mainWindow() ? app.mainWindow()->findChild<ContentView*>() : nullptr;
    return content ? content->findChild<ChatView*>() : nullptr;
}

bool restoreDraftsChatReady(const KavoApp& app)
{
    ChatView* chat = restoreDraftsChat(app);
    return chat && !chat->viewModel()->currentThreadID().isEmpty() && !chat->viewModel()->isTransitioning()
           && chat->inputBar()->textView();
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
    void cleanupTestCase() { ContentViewStandin::finishClass(); }
    void init()
    {
        ContentViewStandin::resetWindowState();
        // Each row starts with no text kept from the one before.
        ComposerDraftStore& drafts = ComposerDraftStore::shared();
        for (const QString& thread : drafts.threads(ComposerDraftStore::mainComposerKey))
            drafts.setText(ComposerDraftStore::mainComposerKey, thread, QString());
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
        app.showMainWindow();
        app.wireServicesOnAppear();
        app.backend()->start();
        QTRY_VERIFY_WITH_TIMEOUT(app.backend()->state().isReady(), 20000);
        ContentViewStandin::fetch(*app.backend(), "POST", "onboarding/complete");
        QTRY_VERIFY_WITH_TIMEOUT(restoreDraftsChatReady(app), 20000);
        ChatView* chat = restoreDraftsChat(app);
        const QString backedUp = chat->viewModel()->currentThreadID();

        QTemporaryDir backups;
        int status = 0;
        ContentViewStandin::fetch(*app.backend(), "POST", "backup/create", QJsonObject{{"path", backups.path()}}, &status);
        QCOMPARE(status, 200);
        if (begunAfterTheBackup) {
            QVERIFY(awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
                co_await token.task(app.appState()->commands()->onNewTab());
                co_return true;
            }, 20000));
            QTRY_VERIFY_WITH_TIMEOUT(chat->viewModel()->currentThreadID() != backedUp && restoreDraftsChatReady(app), 20000);
        }
        const QString typedIn = chat->viewModel()->currentThreadID();
        auto* field = chat->inputBar()->textView()->findChild<QTextEdit*>();
        QVERIFY(field);
        field->setFocus();
        const QString typed = QStringLiteral("Noch nicht gesendet: Gruesse an Joerg");
        QTest::keyClicks(field, typed);
        QTRY_COMPARE(chat->composer()->inputText(), typed);

        RestoreDraftsPrompter prompter(backups.path());
        DataPackageCommands packages(&prompter);
        QPointer<AppState> state = app.appState();
        const BackendEndpointRef backend = endpointOf(app.backend());
        QVERIFY(awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
            co_await token.task(packages.restoreBackup(token, state, backend));
            co_return true;
        }, 20000));
        QVERIFY(prompter.alerts.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(restoreDraftsChatReady(app), 20000);
        // A conversation begun after the backup is gone: its text comes into the one shown.
        QCOMPARE(chat->viewModel()->currentThreadID(), backedUp);
        QTRY_COMPARE_WITH_TIMEOUT(chat->composer()->inputText(), typed, 5000);
        ComposerDraftStore::shared().waitForFiles();
        const ComposerDraftStore onDisk(ComposerDraftStore::standardPath());
        QCOMPARE(onDisk.text(ComposerDraftStore::mainComposerKey, backedUp), typed);
        QCOMPARE(onDisk.threads(ComposerDraftStore::mainComposerKey), QStringList{backedUp});
        Q_UNUSED(typedIn);
        app.backend()->stop();
    }
};

KAVO_TEST(TestRestoreKeepsDrafts)
#include "TestRestoreKeepsDrafts.moc"
