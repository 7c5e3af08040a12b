#include "app/SourceTree.h"
#include "support/FuzzHarnesses.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

// Replays the committed hostile-input corpus (tests/fixtures/fuzz/<harness>/) through the same
// harnesses the libFuzzer targets run.
class TestFuzzCorpusReplay : public QObject
{
    Q_OBJECT
private:
    static void addCorpusRows(const QString& harness)
    {
        QTest::addColumn<QString>("path");
        const QDir folder(sourceTreePath() + QStringLiteral("/tests/fixtures/fuzz/") + harness);
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!names.isEmpty(), qPrintable(folder.path()));
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }

    static void replay(const std::function<QString(QByteArrayView)>& harness)
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        const QString problem = harness(input);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

private slots:
    void sseParser_data() { addCorpusRows(QStringLiteral("sse_parser")); }
    void sseParser() { replay(&FuzzHarnesses::sseParser); }

    void backendURLs_data() { addCorpusRows(QStringLiteral("backend_url")); }
    void backendURLs() { replay(&FuzzHarnesses::backendURLs); }

    void streamPayloads_data() { addCorpusRows(QStringLiteral("stream_payload")); }
    void streamPayloads() { replay(&FuzzHarnesses::streamPayloads); }

    void offerBlocks_data() { addCorpusRows(QStringLiteral("offer_blocks")); }
    void offerBlocks() { replay(&FuzzHarnesses::offerBlocks); }

    void themePacks_data() { addCorpusRows(QStringLiteral("theme_packs")); }
    void themePacks() { replay(&FuzzHarnesses::themePacks); }
};

KAVO_TEST(TestFuzzCorpusReplay)
#include "TestFuzzCorpusReplay.moc"
