#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/Notifications.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "window/ConversationExportCommands.h"
#include "window/DataPackageCommands.h"
#include "window/EncryptionKeyCommands.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <deque>
#include <memory>

// The panels and alerts of the data commands answered from a script; every question and alert
// is recorded in order.
class ScriptedDataCommandPrompter final : public DataCommandPrompter
{
public:
    std::deque<std::optional<QString>> folders;
    std::deque<std::optional<QString>> files;
    std::deque<BackupExistsChoice> backupChoices;
    std::deque<std::optional<bool>> keyAnswers;
    std::deque<bool> overwriteAnswers;
    std::deque<bool> restoreAnswers;
    QStringList asked;
    QStringList saveNames;
    QList<QPair<QString, QString>> alerts;
    QList<QPair<QString, QString>> shares;

    template<typename T>
    static T next(std::deque<T>& answers, T fallback)
    {
        if (answers.empty())
            return fallback;
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QCoro::Task<std::optional<QString>> chooseBackupFolder(CancelToken token) override
    {
        asked << QStringLiteral("backup folder");
        co_await token.sleep(std::chrono::milliseconds(1));
        co_return next(folders, std::optional<QString>());
    }
    QCoro::Task<std::optional<QString>> chooseRestoreItem(CancelToken token) override
    {
        asked << QStringLiteral("restore item");
        co_await token.sleep(std::chrono::milliseconds(1));
        co_return next(files, std::optional<QString>());
    }
    QCoro::Task<std::optional<QString>> chooseSaveFile(CancelToken token, QString defaultName, FileKind) override
    {
        asked << QStringLiteral("save file");
        saveNames << defaultName;
        co_await token.sleep(std::chrono::milliseconds(1));
        co_return next(files, std::optional<QString>());
    }
    QCoro::Task<std::optional<QString>> chooseOpenFile(CancelToken token, FileKind) override
    {
        asked << QStringLiteral("open file");
        co_await token.sleep(std::chrono::milliseconds(1));
        co_return next(files, std::optional<QString>());
    }
    QCoro::Task<BackupExistsChoice> confirmBackupExists(CancelToken token) override
    {
        asked << backupExistsTitle();
        co_await token.sleep(std::chrono::milliseconds(1));
        co_return next(backupChoices, BackupExistsChoice::Cancel);
    }
    QCoro::Task<std::optional<bool>> askIncludeEncryptionKey(CancelToken token) override
    {
        asked << includeKeyTitle();
        co_await token.sleep(std::chrono::milliseconds(1));
        co_return next(keyAnswers, std::optional<bool>());
    }
    QCoro::Task<bool> confirmOverwrite(CancelToken token) override
    {
        asked << overwriteTitle();
        co_await token.sleep(std::chrono::milliseconds(1));
        co_return next(overwriteAnswers, false);
    }
    QCoro::Task<bool> confirmRestore(CancelToken token) override
    {
        asked << restoreTitle();
        co_await token.sleep(std::chrono::milliseconds(1));
        co_return next(restoreAnswers, false);
    }
    QCoro::Task<> showInfoAlert(CancelToken token, QString title, QString message) override
    {
        alerts.append({title, message});
        co_await token.sleep(std::chrono::milliseconds(1));
    }
    void shareConversation(const QString& title, const QString& document) override { shares.append({title, document}); }
};

// The File menu's backup, package and encryption-key commands against the real stand-in, with
// scripted panels, alerts and owner checks, on real files.
class TestDataCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    std::shared_ptr<ScriptedOwnerAuthenticator> m_owner;
    ScriptedDataCommandPrompter* m_prompter = nullptr;
    std::unique_ptr<DataPackageCommands> m_packages;
    std::unique_ptr<EncryptionKeyCommands> m_keys;
    std::unique_ptr<ConversationExportCommands> m_exports;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_reloads = 0;
    // Reloads of the vault's notes asked for; counted while the scope lives.
    int m_vaultReloads = 0;
    // Stores found replaced (the task board reads its tasks again).
    int m_storeReplacements = 0;
    std::unique_ptr<QObject> m_vaultReloadScope;

    void runPackage(DataPackageCommands::Command command)
    {
        QPointer<AppState> state = m_state.get();
        BackendEndpointRef backend = m_endpoint.get();
        QVERIFY(awaitTask<bool>([&](CancelToken t) -> QCoro::Task<bool> {
            co_await t.task((m_packages.get()->*command)(t, state, backend));
            co_return true;
        }, 20000));
    }

    void runExport(ConversationExportCommands::Command command)
    {
        QPointer<AppState> state = m_state.get();
        BackendEndpointRef backend = m_endpoint.get();
        QVERIFY(awaitTask<bool>([&](CancelToken t) -> QCoro::Task<bool> {
            co_await t.task((m_exports.get()->*command)(t, state, backend));
            co_return true;
        }, 20000));
    }

    void runKey(EncryptionKeyCommands::Command command)
    {
        QPointer<AppState> state = m_state.get();
        BackendEndpointRef backend = m_endpoint.get();
        QVERIFY(awaitTask<bool>([&](CancelToken t) -> QCoro::Task<bool> {
            co_await t.task((m_keys.get()->*command)(t, state, backend));
            co_return true;
        }, 20000));
    }

    BackendReply call(const QString& path, const QByteArray& method, std::optional<QJsonObject> body = std::nullopt)
    {
        const BackendEndpointRef target = m_endpoint.get();
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
            return requestBackendData(t, target, sharedLoopbackSession(), path, method, {}, body, std::chrono::milliseconds(10000));
        });
        return reply.value_or(BackendReply{});
    }

    void seed(const QString& threadID, const QString& text)
    {
        const QJsonObject body{{"thread_id", threadID}, {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", text}}}}};
        QVERIFY(call(QStringLiteral("test/chat/seed"), "POST", body).isOK());
    }

    QStringList messagesOf(const QString& threadID)
    {
        QStringList texts;
        const QJsonObject exported = call(QStringLiteral("conversations/") + threadID + QStringLiteral("/export"), "GET").jsonObject();
        for (const QJsonValue& message : exported.value(QStringLiteral("messages")).toArray())
            texts << message.toObject().value(QStringLiteral("content")).toString();
        return texts;
    }

    QString backendKey()
    {
        return call(QStringLiteral("encryption/key/export"), "GET").jsonObject().value(QStringLiteral("key")).toString();
    }

    QString path(const QString& name) const { return m_dir->filePath(name); }

    static QByteArray contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static bool isOwnerOnly(const QString& file)
    {
        const QFileDevice::Permissions permissions = QFile::permissions(file);
        return permissions.testFlag(QFileDevice::ReadOwner) && permissions.testFlag(QFileDevice::WriteOwner)
               && !(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }

    void init()
    {
        m_owner = std::make_shared<ScriptedOwnerAuthenticator>();
        DeviceOwnerAuthenticator::setCurrent(m_owner);
        m_prompter = new ScriptedDataCommandPrompter;
        m_packages = std::make_unique<DataPackageCommands>(m_prompter);
        m_prompter->setParent(m_packages.get());
        m_keys = std::make_unique<EncryptionKeyCommands>(m_prompter);
        m_exports = std::make_unique<ConversationExportCommands>(m_prompter);
        m_state = std::make_unique<AppState>();
        m_reloads = 0;
        m_vaultReloads = 0;
        m_storeReplacements = 0;
        m_vaultReloadScope = std::make_unique<QObject>();
        Notifications::addObserver(KavoNotification::vaultWorkspaceShouldReload, m_vaultReloadScope.get(),
                                   [this](const Notification&) { ++m_vaultReloads; });
        Notifications::addObserver(KavoNotification::backendDataReplaced, m_vaultReloadScope.get(),
                                   [this](const Notification&) { ++m_storeReplacements; });
        m_state->commands()->onLoadConversations = [this]() -> QCoro::Task<> {
            ++m_reloads;
            co_return;
        };
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        m_vaultReloadScope.reset();
        m_exports.reset();
        m_keys.reset();
        m_packages.reset();
        m_state.reset();
        m_dir.reset();
        DeviceOwnerAuthenticator::setCurrent(nullptr);
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    void backupAndRestoreRoundTrip()
    {
        seed(QStringLiteral("round-1"), QStringLiteral("before the backup"));
        QDir(m_dir->path()).mkdir(QStringLiteral("first"));
        QDir(m_dir->path()).mkdir(QStringLiteral("second"));
        m_prompter->folders = {path(QStringLiteral("first"))};
        runPackage(&DataPackageCommands::createBackup);
        const QString first = path(QStringLiteral("first/chats_backup.db"));
        QVERIFY(QFile::exists(first));
        QVERIFY(isOwnerOnly(first));
        QVERIFY(m_prompter->alerts.isEmpty());
        QVERIFY(m_owner->reasons.isEmpty());

        // A folder that holds a backup asks; "Choose Another Folder" shows the panel again.
        m_prompter->asked.clear();
        m_prompter->folders = {path(QStringLiteral("first")), path(QStringLiteral("second"))};
        m_prompter->backupChoices = {DataCommandPrompter::BackupExistsChoice::ChooseAnotherFolder};
        runPackage(&DataPackageCommands::createBackup);
        QCOMPARE(m_prompter->asked, (QStringList{"backup folder", DataCommandPrompter::backupExistsTitle(), "backup folder"}));
        QVERIFY(QFile::exists(path(QStringLiteral("second/chats_backup.db"))));

        // "Cancel" sends nothing: the stored backup stays as it was.
        const QByteArray kept = contents(first);
        seed(QStringLiteral("round-2"), QStringLiteral("after the backup"));
        m_prompter->folders = {path(QStringLiteral("first"))};
        m_prompter->backupChoices = {DataCommandPrompter::BackupExistsChoice::Cancel};
        runPackage(&DataPackageCommands::createBackup);
        QCOMPARE(contents(first), kept);

        // The restore asks first; "Cancel" leaves the chats as they are.
        m_prompter->asked.clear();
        m_prompter->files = {path(QStringLiteral("first"))};
        m_prompter->restoreAnswers = {false};
        runPackage(&DataPackageCommands::restoreBackup);
        QCOMPARE(m_prompter->asked, (QStringList{"restore item", DataCommandPrompter::restoreTitle()}));
        QVERIFY(m_prompter->alerts.isEmpty());
        QCOMPARE(m_reloads, 0);
        QCOMPARE(messagesOf(QStringLiteral("round-2")), QStringList{"after the backup"});

        // "Restore" replaces them, and says where the chats it replaced were kept.
        const QString kavoHome = QDir::homePath() + QStringLiteral("/.kavo");
        const QStringList copies{QStringLiteral("standin-before-restore-*.db")};
        const QStringList keptBefore = QDir(kavoHome).entryList(copies, QDir::Files);
        m_prompter->files = {path(QStringLiteral("first"))};
        m_prompter->restoreAnswers = {true};
        runPackage(&DataPackageCommands::restoreBackup);
        QStringList keptNow = QDir(kavoHome).entryList(copies, QDir::Files);
        keptNow.removeIf([&](const QString& name) { return keptBefore.contains(name); });
        QCOMPARE(keptNow.size(), 1);
        QCOMPARE(m_prompter->alerts,
                 (QList<QPair<QString, QString>>{{DataCommandPrompter::restoredTitle(),
                                                  DataCommandPrompter::restoredMessage(kavoHome + u'/' + keptNow.first())}}));
        QCOMPARE(m_reloads, 1);
        // The store the notes live in was replaced too: the vault reads them again.
        QCOMPARE(m_vaultReloads, 1);
        QCOMPARE(m_storeReplacements, 1);
        QCOMPARE(messagesOf(QStringLiteral("round-1")), QStringList{"before the backup"});
        QVERIFY(messagesOf(QStringLiteral("round-2")).isEmpty());
    }

    // The restore replaces far more than the chats: the question and the word after it name
    // each part of the store a user keeps things in, and each is as the backup had it after.
    void restoreSaysWhatItReplaces_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("createPath");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("listPath");
        QTest::newRow("chats") << QStringLiteral("chats") << QStringLiteral("test/chat/seed") << QString()
                               << QStringLiteral("conversations/written-after-the-backup/export");
        QTest::newRow("vault notes") << QStringLiteral("vault notes") << QStringLiteral("captures")
                                     << QStringLiteral("text") << QStringLiteral("captures");
        QTest::newRow("board") << QStringLiteral("board tasks") << QStringLiteral("kanban/tasks")
                               << QStringLiteral("title") << QStringLiteral("kanban/tasks");
        QTest::newRow("library") << QStringLiteral("library") << QStringLiteral("knowledge/folders")
                                 << QStringLiteral("label") << QStringLiteral("knowledge/list");
    }
    void restoreSaysWhatItReplaces()
    {
        QFETCH(QString, word);
        QFETCH(QString, createPath);
        QFETCH(QString, field);
        QFETCH(QString, listPath);
        m_prompter->folders = {m_dir->path()};
        runPackage(&DataPackageCommands::createBackup);
        const QString written = QStringLiteral("Nach der Sicherung geschrieben %1").arg(word);
        if (field.isEmpty())
            seed(QStringLiteral("written-after-the-backup"), written);
        else
            QVERIFY(call(createPath, "POST", QJsonObject{{field, written}}).isSuccess());
        QVERIFY(call(listPath, "GET").data.value_or(QByteArray()).contains(written.toUtf8()));

        m_prompter->files = {m_dir->path()};
        m_prompter->restoreAnswers = {true};
        runPackage(&DataPackageCommands::restoreBackup);
        QVERIFY(!call(listPath, "GET").data.value_or(QByteArray()).contains(written.toUtf8()));
        QVERIFY2(DataCommandPrompter::restoreMessage().contains(word), qPrintable(DataCommandPrompter::restoreMessage()));
        QCOMPARE(m_prompter->alerts.size(), 1);
        QVERIFY2(m_prompter->alerts.first().second.contains(word), qPrintable(m_prompter->alerts.first().second));
    }

    void failuresShowTheBackendsText()
    {
        m_prompter->folders = {path(QStringLiteral("missing"))};
        runPackage(&DataPackageCommands::createBackup);
        QCOMPARE(m_prompter->alerts.size(), 1);
        QCOMPARE(m_prompter->alerts.at(0).first, QStringLiteral("Backup Failed"));
        QCOMPARE(m_prompter->alerts.at(0).second, QStringLiteral("The backup folder does not exist."));

        QFile bogus(path(QStringLiteral("bogus.db")));
        QVERIFY(bogus.open(QIODevice::WriteOnly));
        bogus.write(QByteArray("not a database").repeated(100));
        bogus.close();
        m_prompter->files = {bogus.fileName()};
        m_prompter->restoreAnswers = {true};
        runPackage(&DataPackageCommands::restoreBackup);
        QCOMPARE(m_prompter->alerts.at(1), (QPair<QString, QString>{"Restore Failed", "This file is not a Kavo backup."}));
        QCOMPARE(m_reloads, 0);
        QCOMPARE(m_vaultReloads, 0);
        QCOMPARE(m_storeReplacements, 0);

        // Without an address nothing is asked at all.
        m_endpoint->setIdle();
        runPackage(&DataPackageCommands::createBackup);
        m_endpoint->setReady(m_backend->baseUrl(), m_backend->token());
        QCOMPARE(m_prompter->asked, (QStringList{"backup folder", "restore item", DataCommandPrompter::restoreTitle()}));
    }

    void migrationPackageCarriesTheKeyOnlyWhenAsked()
    {
        m_owner->answers = {true, true, true, false};
        m_prompter->keyAnswers = {true, false, std::nullopt};
        m_prompter->files = {path(QStringLiteral("with-key.zip")), path(QStringLiteral("without-key.zip"))};
        runPackage(&DataPackageCommands::exportMigrationPackage);
        runPackage(&DataPackageCommands::exportMigrationPackage);
        runPackage(&DataPackageCommands::exportMigrationPackage); // "Cancel" in the key question
        runPackage(&DataPackageCommands::exportMigrationPackage); // owner check refused
        QCOMPARE(m_owner->reasons, QStringList(4, QStringLiteral("Export migration package")));
        QCOMPARE(m_prompter->saveNames, QStringList(2, DataPackageCommands::migrationPackageName));
        QVERIFY(m_prompter->alerts.isEmpty());
        QVERIFY(contents(path(QStringLiteral("with-key.zip"))).contains("encryption_key.txt"));
        QVERIFY(!contents(path(QStringLiteral("without-key.zip"))).contains("encryption_key.txt"));
        QVERIFY(contents(path(QStringLiteral("without-key.zip"))).contains("chats.db"));
        QVERIFY(isOwnerOnly(path(QStringLiteral("with-key.zip"))));
        QVERIFY(isOwnerOnly(path(QStringLiteral("without-key.zip"))));
    }

    void importAsksBeforeOverwritingAndShowsWarnings()
    {
        const QString memory = QDir::homePath() + QStringLiteral("/.kavo/memory");
        QVERIFY(QDir().mkpath(memory));
        QFile note(memory + QStringLiteral("/note.md"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("remember this");
        note.close();
        m_owner->answers = {true, true, true, true};
        const QString package = path(QStringLiteral("agent.zip"));
        m_prompter->files = {package};
        runPackage(&DataPackageCommands::exportAgentPackage);
        QCOMPARE(m_prompter->saveNames, QStringList{DataPackageCommands::agentPackageName});
        QVERIFY(m_prompter->alerts.isEmpty());

        // Two entries the import skips.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QCOMPARE(QProcess::execute(python, {"-c",
                                            "import sys, zipfile\n"
                                            "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                                            "    z.writestr('memory/../../escape.md', 'no')\n"
                                            "    z.writestr('extra.bin', '?')\n",
                                            package}),
                 0);

        m_prompter->asked.clear();
        m_prompter->files = {package, package};
        m_prompter->overwriteAnswers = {false, true};
        runPackage(&DataPackageCommands::importAgentPackage);
        QCOMPARE(m_prompter->asked, (QStringList{"open file", DataCommandPrompter::overwriteTitle()}));
        QVERIFY(m_prompter->alerts.isEmpty());
        QCOMPARE(m_reloads, 0);

        runPackage(&DataPackageCommands::importAgentPackage);
        QCOMPARE(m_reloads, 1);
        QCOMPARE(m_prompter->alerts.size(), 1);
        QCOMPARE(m_prompter->alerts.at(0).first, QStringLiteral("Import Completed with Warnings"));
        QCOMPARE(m_prompter->alerts.at(0).second,
                 QStringLiteral("Skipped memory/../../escape.md: unsafe path\n- Skipped extra.bin: unknown entry"));
        QVERIFY(!QFile::exists(QDir::homePath() + QStringLiteral("/.kavo/escape.md")));

        // An agent package is no migration package: the backend's text, "message" not read.
        m_prompter->files = {package};
        runPackage(&DataPackageCommands::importMigrationPackage);
        QCOMPARE(m_prompter->alerts.at(1),
                 (QPair<QString, QString>{"Import Failed", "This package is not a Kavo migration package."}));
        QCOMPARE(m_owner->reasons, (QStringList{"Export agent package", "Import agent package", "Import agent package",
                                                "Import migration package"}));
    }

    void warningTexts_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("three") << QJsonObject{{"warnings", QJsonArray{"a", "b", "c"}}} << std::optional<QString>("a\n- b\n- c");
        QTest::newRow("one") << QJsonObject{{"warnings", QJsonArray{"only"}}} << std::optional<QString>("only");
        QTest::newRow("empty") << QJsonObject{{"warnings", QJsonArray{}}} << std::optional<QString>();
        QTest::newRow("mixed") << QJsonObject{{"warnings", QJsonArray{"a", 2}}} << std::optional<QString>();
        QTest::newRow("absent") << QJsonObject{} << std::optional<QString>();
        QTest::newRow("not an array") << QJsonObject{{"warnings", "a"}} << std::optional<QString>();
    }

    void warningTexts()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(DataPackageCommands::joinedWarnings(reply), text);
    }

    void failureTexts_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("readMessage");
        QTest::addColumn<QString>("text");
        const QJsonObject numberError{{"error", 5}, {"message", "from message"}};
        QTest::newRow("message read") << numberError << true << "from message";
        QTest::newRow("message not read") << numberError << false << "fallback";
        QTest::newRow("error first") << QJsonObject{{"error", "from error"}, {"message", "m"}} << true << "from error";
        QTest::newRow("empty reply") << QJsonObject{} << true << "fallback";
    }

    void failureTexts()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, readMessage);
        QFETCH(QString, text);
        QCOMPARE(DataCommandFrame::failureText(reply, readMessage, QStringLiteral("fallback")), text);
    }

    void encryptionKeyExportAndImport()
    {
        // The key replaces a wider file and ends up private, with nothing added.
        const QString keyFile = path(EncryptionKeyCommands::keyFileName);
        QFile old(keyFile);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents that are longer than a key, and more");
        old.close();
        QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        m_owner->answers = {true, true, true, true};
        m_prompter->files = {keyFile};
        runKey(&EncryptionKeyCommands::exportEncryptionKey);
        QVERIFY(m_prompter->alerts.isEmpty());
        const QString key = backendKey();
        QCOMPARE(contents(keyFile), key.toUtf8());
        QVERIFY(isOwnerOnly(keyFile));
        QCOMPARE(m_prompter->saveNames, QStringList{EncryptionKeyCommands::keyFileName});

        // A trailing line feed and spaces do not matter.
        const QString newKey = QStringLiteral("0123456789abcdef").repeated(4);
        QFile imported(path(QStringLiteral("new-key.txt")));
        QVERIFY(imported.open(QIODevice::WriteOnly));
        imported.write(("  " + newKey + "\n").toUtf8());
        imported.close();
        m_prompter->files = {imported.fileName()};
        runKey(&EncryptionKeyCommands::importEncryptionKey);
        QVERIFY(m_prompter->alerts.isEmpty());
        QCOMPARE(backendKey(), newKey);

        // A malformed key: the backend's 400 text is shown and the key stays.
        QFile malformed(path(QStringLiteral("malformed.txt")));
        QVERIFY(malformed.open(QIODevice::WriteOnly));
        malformed.write("not a key");
        malformed.close();
        m_prompter->files = {malformed.fileName()};
        runKey(&EncryptionKeyCommands::importEncryptionKey);
        QCOMPARE(m_prompter->alerts.size(), 1);
        QCOMPARE(m_prompter->alerts.at(0), (QPair<QString, QString>{"Import Failed", "The encryption key is malformed."}));
        QCOMPARE(backendKey(), newKey);

        // A file that is not UTF-8 is not sent.
        QFile binary(path(QStringLiteral("binary.txt")));
        QVERIFY(binary.open(QIODevice::WriteOnly));
        binary.write(QByteArray("\xff\xfe\x00\x81", 4));
        binary.close();
        m_prompter->files = {binary.fileName()};
        runKey(&EncryptionKeyCommands::importEncryptionKey);
        QCOMPARE(m_prompter->alerts.size(), 1);
        QCOMPARE(m_owner->reasons, (QStringList{"Export encryption key", "Import encryption key", "Import encryption key",
                                                "Import encryption key"}));
    }

    void keyExportFailuresWriteNothing()
    {
        // The save panel comes first: cancelling it sends nothing and writes nothing.
        m_owner->answers = {true, true};
        m_prompter->files = {std::nullopt};
        runKey(&EncryptionKeyCommands::exportEncryptionKey);
        QCOMPARE(m_prompter->asked, QStringList{"save file"});
        QVERIFY(m_prompter->alerts.isEmpty());

        // A folder that does not exist: the write failure is shown.
        const QString unwritable = path(QStringLiteral("missing/kavo_encryption_key.txt"));
        m_prompter->files = {unwritable};
        runKey(&EncryptionKeyCommands::exportEncryptionKey);
        QCOMPARE(m_prompter->alerts.size(), 1);
        QCOMPARE(m_prompter->alerts.at(0).first, QStringLiteral("Export Failed"));
        QVERIFY(!QFile::exists(unwritable));
    }

    void conversationJSONExports()
    {
        seed(QStringLiteral("export-1"), QStringLiteral("Pack for the trip"));
        m_state->selectedThreadID = QStringLiteral("export-1");
        // A file that was there with wider permissions is replaced by a private one.
        const QString single = path(QStringLiteral("mine.json"));
        QFile old(single);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(QFile::setPermissions(single, QFile::permissions(single) | QFileDevice::ReadOther | QFileDevice::ReadGroup));
        m_prompter->files = {single, path(QStringLiteral("all.json"))};
        m_owner->answers = {true, true};
        runExport(&ConversationExportCommands::exportConversation);
        runExport(&ConversationExportCommands::exportAllConversations);
        QCOMPARE(m_prompter->saveNames, (QStringList{"conversation.json", "all_conversations.json"}));
        QCOMPARE(m_owner->reasons, (QStringList{"Export conversation", "Export all conversations"}));
        QVERIFY(m_prompter->alerts.isEmpty());

        const QJsonObject one = QJsonDocument::fromJson(contents(single)).object();
        QCOMPARE(one.value("thread_id").toString(), QStringLiteral("export-1"));
        QCOMPARE(one.value("messages").toArray().first().toObject().value("content").toString(), QStringLiteral("Pack for the trip"));
        QVERIFY(isOwnerOnly(single));
        const QJsonArray all = QJsonDocument::fromJson(contents(path("all.json"))).object().value("conversations").toArray();
        QVERIFY(std::any_of(all.begin(), all.end(), [](const QJsonValue& c) { return c.toObject().value("thread_id") == "export-1"; }));
        QVERIFY(isOwnerOnly(path("all.json")));
    }

    void conversationExportRefusals()
    {
        // No conversation: the owner is asked, then nothing happens.
        m_state->selectedThreadID.clear();
        m_owner->answers = {true, true, true};
        runExport(&ConversationExportCommands::exportConversation);
        runExport(&ConversationExportCommands::exportConversationAsMarkdown);
        runExport(&ConversationExportCommands::shareCurrentConversation);
        QCOMPARE(m_owner->reasons.size(), 3);
        QVERIFY(m_prompter->asked.isEmpty());

        // A refused owner check ends before anything else.
        m_state->selectedThreadID = QStringLiteral("export-1");
        m_owner->answers = {false};
        runExport(&ConversationExportCommands::exportAllConversations);
        QVERIFY(m_prompter->asked.isEmpty());

        // An id that could reach another route goes out as "_invalid_id_"; its 404 body is no
        // export and is not saved.
        m_state->selectedThreadID = QStringLiteral("../conversations/export/all");
        const QString target = path(QStringLiteral("wrong.json"));
        m_prompter->files = {target};
        m_owner->answers = {true};
        runExport(&ConversationExportCommands::exportConversation);
        QVERIFY(!QFile::exists(target));
        QCOMPARE(m_prompter->alerts.size(), 1);
        QCOMPARE(m_prompter->alerts.at(0), (QPair<QString, QString>{"Export Failed", "Conversation not found"}));
    }

    void conversationMarkdownExportAndShare()
    {
        const QJsonObject body{{"thread_id", "export-md"},
                               {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Plan dinner"}},
                                                       QJsonObject{{"role", "assistant"}, {"content", "Soup."}}}}};
        QVERIFY(call(QStringLiteral("test/chat/seed"), "POST", body).isOK());
        m_state->selectedThreadID = QStringLiteral("export-md");
        const QString file = path(QStringLiteral("dinner.md"));
        m_prompter->files = {file};
        m_owner->answers = {true, true, true};
        runExport(&ConversationExportCommands::exportConversationAsMarkdown);
        QCOMPARE(m_prompter->saveNames, QStringList{"conversation.md"});
        QCOMPARE(QString::fromUtf8(contents(file)), QStringLiteral("# Plan dinner\n\n## User\n\nPlan dinner\n\n## Assistant\n\nSoup.\n\n"));
        QVERIFY(isOwnerOnly(file));

        runExport(&ConversationExportCommands::shareCurrentConversation);
        QCOMPARE(m_prompter->shares.size(), 1);
        QCOMPARE(m_prompter->shares.at(0).first, QStringLiteral("Plan dinner"));
        QVERIFY(m_prompter->shares.at(0).second.startsWith(QStringLiteral("# Plan dinner\n\n## User")));
        QCOMPARE(m_owner->reasons, (QStringList{"Export conversation as Markdown", "Share conversation"}));

        // A cancelled panel after the fetch writes nothing.
        m_prompter->files = {std::nullopt};
        runExport(&ConversationExportCommands::exportConversationAsMarkdown);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"dinner.md"});
    }
};

KAVO_TEST(TestDataCommands)
#include "TestDataCommands.moc"
