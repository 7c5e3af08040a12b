#include "platform/Log.h"
#include "platform/PrivateTemp.h"
#include "support/TestRegistry.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QTest>

#include <sys/stat.h>

namespace {
int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
} // namespace

class TestPrivateTemp : public QObject
{
    Q_OBJECT
private slots:
    void folderIsPrivateAndFilesOwnerOnly()
    {
        const QString dir = PrivateTemp::directory();
        QVERIFY(!dir.isEmpty());
        QVERIFY(dir.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        QCOMPARE(modeOf(dir), 0700);

        auto file = PrivateTemp::createFile("kavo-paste-", ".png");
        QVERIFY(file);
        const QString path = file->fileName();
        QVERIFY(QFileInfo(path).fileName().startsWith("kavo-paste-"));
        QVERIFY(path.endsWith(".png"));
        QCOMPARE(modeOf(path), 0600);
        file.reset();
        QVERIFY2(QFile::exists(path), "the caller decides when the file goes");
        QVERIFY(PrivateTemp::isInside(path));
        QFile::remove(path);
    }

    void looseFolderIsTightened()
    {
        const QString dir = PrivateTemp::directory();
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        QCOMPARE(PrivateTemp::directory(), dir);
        QCOMPARE(modeOf(dir), 0700);
    }

    void isInsideRejectsOutsidersAndLinks()
    {
        QTemporaryFile outside;
        QVERIFY(outside.open());
        QVERIFY(!PrivateTemp::isInside(outside.fileName()));
        const QString link = PrivateTemp::directory() + "/kavo-link.png";
        QVERIFY(QFile::link(outside.fileName(), link));
        QVERIFY(!PrivateTemp::isInside(link));
        QVERIFY(!PrivateTemp::isInside(PrivateTemp::directory() + "/kavo-missing"));
        QVERIFY(!PrivateTemp::isInside(QString()));
        QFile::remove(link);
    }

    void privateValuesAreRedactedUnlessAllowed()
    {
        qunsetenv("KAVO_LOG_PRIVATE");
        QCOMPARE(Log::privateValue(QStringLiteral("secret note")), QStringLiteral("<private>"));
        qputenv("KAVO_LOG_PRIVATE", "1");
        QCOMPARE(Log::privateValue(QStringLiteral("secret note")), QStringLiteral("secret note"));
        qunsetenv("KAVO_LOG_PRIVATE");
    }
};

KAVO_TEST(TestPrivateTemp)
#include "TestPrivateTemp.moc"
