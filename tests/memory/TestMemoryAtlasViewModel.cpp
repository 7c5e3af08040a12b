#include "app/StaticBackendEndpoint.h"
#include "memory/MemoryAtlasViewModel.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The atlas model against the stand-in's memory files: layout and first selection, loading,
// autosave, switching with unsaved edits, failures, truncation and read-only copies.
class TestMemoryAtlasViewModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    static QString kavoFile(const QString& relative) { return QDir::homePath() + QStringLiteral("/.kavo/") + relative; }
    static QByteArray readKavoFile(const QString& relative)
    {
        QFile file(kavoFile(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void settle(MemoryAtlasViewModel& model, const std::function<void()>& action)
    {
        QSignalSpy settled(&model, &MemoryAtlasViewModel::settled);
        action();
        QVERIFY(settled.wait(10000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(kavoFile(QStringLiteral("memory/shards"))));
        QVERIFY(QDir().mkpath(kavoFile(QStringLiteral("memory/archives"))));
        QVERIFY(!writeTestFile(kavoFile(QStringLiteral("MEMORY.md")), "# Memory hub\n").isEmpty());
        QVERIFY(!writeTestFile(kavoFile(QStringLiteral("memory/shards/travel.md")), "Lisbon in May\n").isEmpty());
        QVERIFY(!writeTestFile(kavoFile(QStringLiteral("memory/shards/work.md")), "Ships on Fridays\n").isEmpty());
        QVERIFY(!writeTestFile(kavoFile(QStringLiteral("memory/archives/2024.md")), "old\n").isEmpty());
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    void layoutDecoding()
    {
        QVERIFY(!MemoryLayoutResponse::decode("{\"shard_slugs\":[]}"));
        QVERIFY(!MemoryLayoutResponse::decode("{\"sharded\":true,\"shard_slugs\":[1]}"));
        const std::optional<MemoryLayoutResponse> bare = MemoryLayoutResponse::decode("{\"sharded\":false,\"hub_path\":null}");
        QVERIFY(bare && bare->shardSlugs.isEmpty() && !bare->hubPath);
    }

    void loadsEditsAndAutosaves()
    {
        MemoryAtlasViewModel model;
        model.setBackend(m_endpoint.get());
        settle(model, [&] { model.start(); });
        QVERIFY(model.layout());
        QCOMPARE(model.layoutIdentity(), QStringLiteral("layout-true-2-1-0-0-0"));
        QCOMPARE(model.editorContentTag(), QStringLiteral("atlas:hub"));
        QCOMPARE(model.editorText(), QStringLiteral("# Memory hub\n"));

        // Typing in bursts writes once, after the pause, the whole text.
        settle(model, [&] {
            model.setEditorText(QStringLiteral("# Memory hub\n- a"));
            model.setEditorText(QStringLiteral("# Memory hub\n- ab"));
        });
        QCOMPARE(readKavoFile(QStringLiteral("MEMORY.md")), QByteArray("# Memory hub\n- ab"));
        QVERIFY(!model.editorDirty());

        // Switching with unsaved edits writes them to their own file first.
        model.setEditorText(QStringLiteral("# Memory hub\n- abc"));
        settle(model, [&] { model.select(QStringLiteral("shard:travel")); });
        QCOMPARE(readKavoFile(QStringLiteral("MEMORY.md")), QByteArray("# Memory hub\n- abc"));
        QCOMPARE(model.editorText(), QStringLiteral("Lisbon in May\n"));
        QCOMPARE(readKavoFile(QStringLiteral("memory/shards/travel.md")), QByteArray("Lisbon in May\n"));

        // Archives are read-only: typing never marks them dirty.
        settle(model, [&] { model.select(QStringLiteral("archive:2024")); });
        QVERIFY(model.isEditorReadOnly());
        model.setEditorText(QStringLiteral("changed"));
        QVERIFY(!model.editorDirty());

        // A file that went away: an empty editor and the missing-file text; a slug outside the
        // allow-list names nothing and sends nothing.
        settle(model, [&] { model.select(QStringLiteral("shard:gone")); });
        QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("File no longer in workspace.")));
        QVERIFY(model.editorText().isEmpty());
        settle(model, [&] { model.select(QStringLiteral("shard:../MEMORY")); });
        QVERIFY(model.editorText().isEmpty());
        QCOMPARE(model.editorContentTag(), QStringLiteral("shard:../MEMORY"));
    }

    void truncatedAndFailedCopiesAreReadOnly()
    {
        QVERIFY(requestTestCap(8));
        MemoryAtlasViewModel model;
        model.setBackend(m_endpoint.get());
        settle(model, [&] { model.start(); });
        settle(model, [&] { model.select(QStringLiteral("shard:work")); });
        QVERIFY(model.editorTruncated());
        QVERIFY(model.isEditorReadOnly());
        model.setEditorText(QStringLiteral("Ships"));
        QVERIFY(!model.editorDirty());
        QVERIFY(requestTestCap(0));
        QCOMPARE(readKavoFile(QStringLiteral("memory/shards/work.md")), QByteArray("Ships on Fridays\n"));

        // A refused read is not an empty file to edit.
        StaticBackendEndpoint refusing(m_backend->baseUrl(), QStringLiteral("wrong"));
        MemoryAtlasViewModel denied;
        denied.setBackend(&refusing);
        settle(denied, [&] { denied.select(QStringLiteral("shard:work")); });
        QVERIFY(denied.errorMessage().has_value());
        QVERIFY(denied.isEditorReadOnly());
    }

    void failedSaveKeepsEditsAcrossASwitch()
    {
        MemoryAtlasViewModel model;
        model.setBackend(m_endpoint.get());
        settle(model, [&] { model.start(); });
        settle(model, [&] { model.select(QStringLiteral("shard:travel")); });
        // The backend goes away under the editor: the edits and their error stay.
        StaticBackendEndpoint nobody(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("t"));
        model.setBackend(&nobody);
        model.setEditorText(QStringLiteral("Lisbon in June"));
        settle(model, [&] { model.select(QStringLiteral("shard:work")); });
        QCOMPARE(model.editorText(), QStringLiteral("Lisbon in June"));
        QCOMPARE(model.editorContentTag(), QStringLiteral("shard:travel"));
        QCOMPARE(model.selectedTag(), QStringLiteral("shard:travel"));
        QVERIFY(model.editorDirty());
        QVERIFY(model.errorMessage().has_value());
        // Back online, the next switch writes them where they belong.
        model.setBackend(m_endpoint.get());
        settle(model, [&] { model.select(QStringLiteral("shard:work")); });
        QCOMPARE(readKavoFile(QStringLiteral("memory/shards/travel.md")), QByteArray("Lisbon in June"));
        QCOMPARE(model.editorText(), QStringLiteral("Ships on Fridays\n"));

        // Without a backend address a load does not relabel the text on screen.
        StaticBackendEndpoint idle;
        model.setBackend(&idle);
        settle(model, [&] { model.select(QStringLiteral("shard:travel")); });
        QCOMPARE(model.editorContentTag(), QStringLiteral("shard:work"));
        QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("Backend not ready")));
    }

private:
    bool requestTestCap(int bytes)
    {
        MemoryAtlasViewModel probe;
        Q_UNUSED(probe);
        QEventLoop loop;
        QNetworkRequest request(QUrl(m_backend->baseUrl().toString() + QStringLiteral("/test/memory/truncate_cap")));
        request.setRawHeader("X-Auth-Token", m_backend->token().toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.post(request, QByteArray("{\"bytes\":") + QByteArray::number(bytes) + "}");
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        return ok;
    }
};

KAVO_TEST(TestMemoryAtlasViewModel)
#include "TestMemoryAtlasViewModel.moc"
