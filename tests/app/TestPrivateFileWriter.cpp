#include "AwaitTask.h"
#include "app/PendingWrites.h"
#include "app/PrivateFileWriter.h"
#include "platform/AppClock.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Contents that note when they are made and, for the write held on its way, wait on the
// writing thread until the test lets them go.
struct HeldContents
{
    QMutex mutex;
    QStringList made;
    QSemaphore started;
    QSemaphore release;

    PrivateFileWriter::Contents of(const QString& text, bool held = false)
    {
        return [this, text, held] {
            {
                QMutexLocker lock(&mutex);
                made.append(text);
            }
            if (held) {
                started.release();
                release.acquire();
            }
            return text.toUtf8();
        };
    }

    QStringList madeSoFar()
    {
        QMutexLocker lock(&mutex);
        return made;
    }
};

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A flush of every pending write, on a clock that never moves: it ends only when the writers say
// they are done.
std::optional<bool> flushOnStillClock()
{
    ManualClock still;
    return awaitTask<bool>(
        [&still](CancelToken token) { return PendingWrites::shared().flushAll(token, std::chrono::seconds(30), still); }, 10000);
}

int modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

} // namespace

// The one writer of private files that must survive a quit or a crash: of the writes handed in
// while one is on its way only the newest reaches the file, written 0600 with no temporary file
// left; a quit waits for it, and a failed write is tried again.
class TestPrivateFileWriter : public QObject
{
    Q_OBJECT
private slots:
    void theNewestWriteReachesTheFile_data()
    {
        QTest::addColumn<QStringList>("handedIn");
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<QStringList>("made");
        // "-" removes the file.
        QTest::newRow("nothing more") << QStringList{} << "first" << QStringList{"first"};
        QTest::newRow("two more") << QStringList{"second", "third"} << "third" << QStringList{"first", "third"};
        QTest::newRow("removed") << QStringList{"second", "-"} << QString() << QStringList{"first"};
        QTest::newRow("written after a removal") << QStringList{"-", "fourth"} << "fourth" << QStringList{"first", "fourth"};
    }
    void theNewestWriteReachesTheFile()
    {
        QFETCH(QStringList, handedIn);
        QFETCH(QString, onDisk);
        QFETCH(QStringList, made);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString folder = root.filePath(QStringLiteral("drafts"));
        const QString path = folder + QStringLiteral("/draft.json");
        HeldContents contents;
        {
            PrivateFileWriter writer;
            writer.write(path, contents.of(QStringLiteral("first"), true));
            QVERIFY(contents.started.tryAcquire(1, 10000));
            for (const QString& text : handedIn) {
                if (text == QLatin1String("-"))
                    writer.remove(path);
                else
                    writer.write(path, contents.of(text));
            }
            // On its way: a quit waits for it.
            QVERIFY(writer.isWriting());
            QVERIFY(PendingWrites::shared().isPending());
            contents.release.release();
            QCOMPARE(flushOnStillClock(), std::optional<bool>(true));
            QVERIFY(!writer.isWriting());
            QVERIFY(!writer.hasFailed(path));
        }
        QCOMPARE(contents.madeSoFar(), made);
        QCOMPARE(QFileInfo::exists(path), !onDisk.isEmpty());
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, onDisk.isEmpty() ? QStringList() : QStringList{QStringLiteral("draft.json")});
        if (onDisk.isEmpty())
            return;
        QCOMPARE(fileText(path), onDisk);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(folder), 0700);
    }

    // A write the disk refused (its folder cannot be made): a quit is not held by it and names
    // nothing for it (its owner knows what it loses), and a flush tries it again.
    void aFailedWriteIsTriedAgain()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString blocked = root.filePath(QStringLiteral("copies"));
        QFile blocker(blocked);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = blocked + QStringLiteral("/note.json");
        PrivateFileWriter writer;
        writer.write(path, [] { return QByteArrayLiteral("Beds and seeds"); });
        writer.waitForFiles();
        QVERIFY(writer.hasFailed(path));
        QVERIFY(!PendingWrites::shared().isPending());
        QVERIFY(PendingWrites::shared().wouldLose().isEmpty());

        QVERIFY(QFile::remove(blocked));
        QCOMPARE(flushOnStillClock(), std::optional<bool>(true));
        writer.waitForFiles();
        QVERIFY(!writer.hasFailed(path));
        QCOMPARE(fileText(path), QStringLiteral("Beds and seeds"));
        QCOMPARE(modeOf(path), 0600);
    }
};

KAVO_TEST(TestPrivateFileWriter)
#include "TestPrivateFileWriter.moc"
