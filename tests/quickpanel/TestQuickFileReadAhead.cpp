#include "quickpanel/QuickFileReadAhead.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// The upload's file device: the bytes it gives are the file's, however they are asked for, and
// it starts over where it is sought to.
class TestQuickFileReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void readsTheWholeFile_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("small") << qint64(1000);
        QTest::newRow("one block") << qint64(QuickFileReadAhead::kBlockSize);
        QTest::newRow("more blocks than are read ahead")
            << qint64(QuickFileReadAhead::kBlockSize * (QuickFileReadAhead::kBlocksAhead + 2) + 12345);
    }

    void readsTheWholeFile()
    {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("upload.bin"));
        QByteArray content(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            content[i] = char(QRandomGenerator::global()->bounded(256));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        QuickFileReadAhead device(path);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(!device.isSequential());
        QCOMPARE(device.size(), size);
        QByteArray read;
        // Pieces of changing sizes, as a network stack asks for them.
        while (!device.atEnd()) {
            const QByteArray piece = device.read(1 + QRandomGenerator::global()->bounded(70000));
            QVERIFY(!piece.isEmpty());
            read += piece;
        }
        QCOMPARE(read.size(), content.size());
        QVERIFY(read == content);

        // Sent again: from the start.
        QVERIFY(device.reset());
        QCOMPARE(device.readAll(), content);
        if (size > 10) {
            QVERIFY(device.seek(size / 2));
            QCOMPARE(device.readAll(), content.mid(size / 2));
        }
        device.close();
    }

    void aMissingFileDoesNotOpen()
    {
        QTemporaryDir dir;
        QuickFileReadAhead device(dir.filePath(QStringLiteral("missing.bin")));
        QVERIFY(!device.open(QIODevice::ReadOnly));
        QuickFileReadAhead writable(dir.filePath(QStringLiteral("missing.bin")));
        QVERIFY(!writable.open(QIODevice::ReadWrite));
    }

    void closingMidwayStopsItsThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("upload.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(QuickFileReadAhead::kBlockSize * 20));
        file.close();
        for (int i = 0; i < 5; ++i) {
            QuickFileReadAhead device(path);
            QVERIFY(device.open(QIODevice::ReadOnly));
            QCOMPARE(device.read(100).size(), 100);
        }
    }
};

KAVO_TEST(TestQuickFileReadAhead)
#include "TestQuickFileReadAhead.moc"
