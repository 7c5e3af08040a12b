#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "app/VaultWorkspaceReload.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/NoteCommand.h"
#include "chat/transcript/SaveToVault.h"
#include "platform/Notifications.h"
#include "platform/PrivateTemp.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

namespace {

using Response = ScriptedHttpServer::Response;

// An upload answer the way the backend accepts one.
Response uploaded(const QString& id)
{
    const QJsonObject body{{"ok", true}, {"attachment", QJsonObject{{"id", id}}}};
    return ScriptedHttpServer::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace

class TestSaveToVault : public QObject
{
    Q_OBJECT
private:
    static QStringList targets(const ScriptedHttpServer& server, const QByteArray& method)
    {
        QStringList list;
        for (const ScriptedHttpServer::Request& request : server.requests) {
            if (request.method == method)
                list.append(QString::fromUtf8(request.target));
        }
        return list;
    }

    StandinBackend m_backend;
    QTemporaryDir m_files;

    NoteCaptureResult save(BackendEndpoint* endpoint, const QString& note, const QList<QUrl>& files,
                           const QStringList& folders = {}, std::chrono::milliseconds timeout = SaveToVault::kCaptureTimeout)
    {
        const BackendEndpointRef backend(endpoint);
        auto run = [&](CancelToken token) {
            return SaveToVault::saveNoteToVault(token, backend, QStringLiteral("thread-7"), note, files, folders,
                                                sharedLoopbackSession(), timeout);
        };
        return awaitTask<NoteCaptureResult>(run, 20000).value_or(NoteCaptureResult{false, QStringLiteral("no result")});
    }

    // The stand-in's stored capture with that text, or an empty object.
    QJsonObject storedCapture(BackendEndpoint* endpoint, const QString& text)
    {
        auto list = [&](CancelToken token) {
            return requestBackendJSON(token, endpoint, sharedLoopbackSession(), QStringLiteral("captures"),
                                      {{QStringLiteral("thread_id"), QStringLiteral("thread-7")}});
        };
        const std::optional<std::optional<QJsonValue>> reply = awaitTask<std::optional<QJsonValue>>(list, 10000);
        if (!reply || !*reply)
            return {};
        for (const QJsonValue& capture : (*reply)->toObject().value("captures").toArray()) {
            if (capture.toObject().value("text").toString() == text)
                return capture.toObject();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        qputenv("KAVO_TEST_HOST", "1");
        QVERIFY(m_files.isValid());
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void noteCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("note");
        QTest::newRow("bare") << "/note" << std::optional<QString>(QString());
        QTest::newRow("any case, padded") << "  /NoTe \n" << std::optional<QString>(QString());
        QTest::newRow("with text") << "/note  buy milk " << std::optional<QString>("buy milk");
        QTest::newRow("newline after command") << "/Note\nline one\nline two" << std::optional<QString>("line one\nline two");
        QTest::newRow("glued") << "/notes to self" << std::optional<QString>();
        QTest::newRow("not at start") << "a /note b" << std::optional<QString>();
        QTest::newRow("other command") << "/nope x" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
    }
    void noteCommand()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, note);
        QCOMPARE(parseNoteCommand(text), note);
    }

    // The note lands in the Vault with its files, and the workspace is told to reload.
    void noteWithFilesLands()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        const QUrl a = writeTestFile(m_files.filePath(QStringLiteral("plan \"draft\".txt")), "first");
        const QUrl b = writeTestFile(m_files.filePath(QStringLiteral("notes.md")), "second");
        QList<QVariantMap> reloads;
        QObject observer;
        Notifications::addObserver(QString::fromLatin1(kVaultWorkspaceShouldReload), &observer,
                                   [&](const auto& note) { reloads.append(note.userInfo); });

        const NoteCaptureResult result = save(&endpoint, QStringLiteral("  "), {a, b});
        QVERIFY2(result.saved, qPrintable(result.error.value_or(QString())));
        const QJsonObject capture = storedCapture(&endpoint, QStringLiteral("[Attached files]"));
        QCOMPARE(capture.value("source").toString(), QStringLiteral("vault"));
        QCOMPARE(capture.value("status").toString(), QStringLiteral("filed"));
        QCOMPARE(capture.value("metadata").toObject().value("surface").toString(), QStringLiteral("chat"));
        QJsonArray attachments = capture.value("attachments").toArray();
        QCOMPARE(attachments.size(), 2);
        QVERIFY(attachments.at(0).toObject().value("filename").toString().startsWith(QStringLiteral("plan ")));
        QCOMPARE(attachments.at(1).toObject().value("filename").toString(), QStringLiteral("notes.md"));
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(reloads.first().value(QString::fromLatin1(kVaultCaptureUserInfoKey)).toMap().value("id").toString(),
                 capture.value("id").toString());
    }

    void noteTexts_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("saved");
        QTest::newRow("text only") << "  an idea\n" << QStringList() << "an idea";
        QTest::newRow("folder only") << "" << QStringList{"/home/me/Projects"} << "Folders:\n- /home/me/Projects";
        QTest::newRow("two folders") << "" << QStringList{"/a", "/b c"} << "Folders:\n- /a\n- /b c";
        QTest::newRow("text wins over folders") << "keep this" << QStringList{"/a"} << "keep this";
    }
    void noteTexts()
    {
        QFETCH(QString, note);
        QFETCH(QStringList, folders);
        QFETCH(QString, saved);
        QCOMPARE(SaveToVault::noteTextForCapture(note, folders), saved);
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        QVERIFY(save(&endpoint, note, {}, folders).saved);
        const QJsonObject capture = storedCapture(&endpoint, saved);
        QCOMPARE(capture.value("thread_id").toString(), QStringLiteral("thread-7"));
        QVERIFY(capture.value("attachments").toArray().isEmpty());
    }

    void failsBeforeAnyRequest()
    {
        ScriptedHttpServer server([](const auto&) { return ScriptedHttpServer::json(200, "{}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        QCOMPARE(save(&endpoint, QStringLiteral(""), {}).error, QStringLiteral("Could not save note to Vault."));
        StaticBackendEndpoint idle;
        QCOMPARE(save(&idle, QStringLiteral("note"), {}).error, QStringLiteral("Backend unavailable."));
        QCOMPARE(idle.startCount(), 0);
        QVERIFY(server.requests.isEmpty());
    }

    // What the backend answers to the capture, and what the user reads.
    void captureRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("deleteFails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("409 with error") << 409 << QByteArray("{\"error\":\"seen that\"}") << false
                                        << "Could not save note to Vault: seen that";
        QTest::newRow("409 plain") << 409 << QByteArray() << false << "Already captured";
        QTest::newRow("500 empty") << 500 << QByteArray() << false << "Could not save note to Vault (500).";
        QTest::newRow("blank error ignored") << 400 << QByteArray("{\"error\":\"   \"}") << false
                                             << "Could not save note to Vault (400).";
        QTest::newRow("rollback incomplete") << 500 << QByteArray() << true
                                             << "Could not save note to Vault (500).; uploaded files may remain on server";
    }
    void captureRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, deleteFails);
        QFETCH(QString, shown);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.method == "DELETE")
                return ScriptedHttpServer::json(deleteFails ? 500 : 200, "{}");
            if (request.target == "/vault/attachments")
                return uploaded(QStringLiteral("vatt_1"));
            return ScriptedHttpServer::json(status, body);
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const QUrl file = writeTestFile(m_files.filePath(QStringLiteral("r.txt")), "x");
        QCOMPARE(save(&endpoint, QStringLiteral("note"), {file}).error, shown);
        QCOMPARE(targets(server, "DELETE"), QStringList{"/vault/attachments/vatt_1"});
        const QJsonObject sent = QJsonDocument::fromJson(server.requests.at(1).body).object();
        QCOMPARE(sent.value("attachment_refs").toArray(), QJsonArray{"vatt_1"});
        QCOMPARE(server.requests.at(1).headers.value("x-auth-token"), QByteArray("tok"));
    }

    void partialUploadIsRolledBack_data()
    {
        QTest::addColumn<bool>("deleteFails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("deleted") << false << "Could not upload attachment(s)";
        QTest::newRow("delete failed") << true << "Could not upload attachment(s); uploaded files may remain on server";
    }
    void partialUploadIsRolledBack()
    {
        QFETCH(bool, deleteFails);
        QFETCH(QString, shown);
        int uploads = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.method == "DELETE")
                return ScriptedHttpServer::json(deleteFails ? 503 : 404, "{}");
            if (++uploads == 1)
                return uploaded(QStringLiteral("vatt_ok"));
            return ScriptedHttpServer::json(500, "{\"error\":\"disk full\"}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const QUrl a = writeTestFile(m_files.filePath(QStringLiteral("a.txt")), "a");
        const QUrl b = writeTestFile(m_files.filePath(QStringLiteral("b.txt")), "b");
        QCOMPARE(save(&endpoint, QStringLiteral(""), {a, b}).error, shown);
        QCOMPARE(targets(server, "DELETE"), QStringList{"/vault/attachments/vatt_ok"});
        QCOMPARE(targets(server, "POST"), (QStringList{"/vault/attachments", "/vault/attachments"}));
    }

    void timeoutKeepsUploads()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target == "/vault/attachments")
                return uploaded(QStringLiteral("vatt_9"));
            Response never;
            never.delayMs = -1;
            return never;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const QUrl file = writeTestFile(m_files.filePath(QStringLiteral("t.txt")), "t");
        QCOMPARE(save(&endpoint, QStringLiteral("note"), {file}, {}, std::chrono::milliseconds(300)).error,
                 QStringLiteral("Capture timed out; check Vault before retrying"));
        QVERIFY(targets(server, "DELETE").isEmpty());
    }

    void successWithoutCaptureStillReloads()
    {
        ScriptedHttpServer server([](const auto&) { return ScriptedHttpServer::json(201, "not json"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        QList<QVariantMap> reloads;
        QObject observer;
        Notifications::addObserver(QString::fromLatin1(kVaultWorkspaceShouldReload), &observer,
                                   [&](const auto& note) { reloads.append(note.userInfo); });
        QVERIFY(save(&endpoint, QStringLiteral("n"), {}).saved);
        QCOMPARE(reloads.size(), 1);
        QVERIFY(reloads.first().isEmpty());
        // No files: no attachment_refs key at all.
        QVERIFY(!QJsonDocument::fromJson(server.requests.first().body).object().contains("attachment_refs"));
    }

    // The run applies the result: the send error, the app's own paste files, the finished signal.
    void runAppliesTheResult()
    {
        ChatViewModel model;
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        SaveToVault saver(&model);
        saver.setBackend(&endpoint);
        QSignalSpy finished(&saver, &SaveToVault::noteCaptureFinished);

        std::unique_ptr<QTemporaryFile> paste = PrivateTemp::createFile(QStringLiteral("kavo_paste_"), QStringLiteral(".png"));
        QVERIFY(paste);
        paste->write("png");
        paste->close();
        const QString pastePath = paste->fileName();
        ComposerTemporaryFiles::shared().record(pastePath);
        const QUrl userFile = writeTestFile(m_files.filePath(QStringLiteral("kavo_paste_lookalike.png")), "mine");

        model.setSendError(QStringLiteral("old error"));
        saver.runNoteCapture(QStringLiteral("thread-7"), QStringLiteral("with pictures"),
                             {QUrl::fromLocalFile(pastePath), userFile}, {});
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!model.sendError());
        QVERIFY(!QFile::exists(pastePath));
        QVERIFY(QFile::exists(userFile.toLocalFile()));
        QCOMPARE(storedCapture(&endpoint, QStringLiteral("with pictures")).value("attachments").toArray().size(), 2);

        // Failure: the reason shows and nothing of the composer's is touched.
        StaticBackendEndpoint idle;
        saver.setBackend(&idle);
        saver.runNoteCapture(QStringLiteral("thread-7"), QStringLiteral("again"), {userFile}, {});
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.last().first().toBool(), false);
        QCOMPARE(model.sendError(), std::optional<QString>(QStringLiteral("Backend unavailable.")));
        QVERIFY(QFile::exists(userFile.toLocalFile()));
    }
};

KAVO_TEST(TestSaveToVault)
#include "TestSaveToVault.moc"
