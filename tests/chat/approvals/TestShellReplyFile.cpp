#include "chat/approvals/ShellConfirmPoller.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString kavoHome()
{
    return QDir::homePath() + "/.kavo";
}

void writeJson(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

mode_t modeOf(const QString& path)
{
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

QStringList temporaryFiles(const QString& folder)
{
    return QDir(folder).entryList({".shell_confirm_response.*.tmp"}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestShellReplyFile : public QObject
{
    Q_OBJECT
private:
    QString reply() const { return ShellConfirmPoller::resolvedHomeFolder() + "/.kavo/.shell_confirm_response.json"; }
    QString expected() const { return ShellConfirmPoller::resolvedHomeFolder() + "/.kavo/.shell_confirm_expected.json"; }

private slots:
    void init()
    {
        QDir(kavoHome()).removeRecursively();
        QFile::remove(kavoHome());
    }

    void defaultLocationIsCreated()
    {
        QCOMPARE(ShellConfirmPoller::shellReplyFileURL(std::nullopt), reply());
        QVERIFY(!ShellConfirmPoller::writeShellReplyFile("r1", "deny", std::nullopt));
        // The folder now exists; only the missing expectation stopped the write.
        QVERIFY(QFileInfo(kavoHome()).isDir());
        QVERIFY(!QFile::exists(reply()));
    }

    void ignoredResponsePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("other name") << QDir::homePath() + "/work/reply.json";
        QTest::newRow("nul") << QDir::homePath() + QStringLiteral("/work\u0000/.shell_confirm_response.json");
        QTest::newRow("blank") << "  \n";
        QTest::newRow("relative") << "work/.shell_confirm_response.json";
    }
    void ignoredResponsePaths()
    {
        QFETCH(QString, path);
        QDir().mkpath(kavoHome());
        QCOMPARE(ShellConfirmPoller::shellReplyFileURL(path), reply());
    }

    void foldersOutsideHome()
    {
        QTemporaryDir own; // outside the test's home folder, ours
        const QString ownPath = ShellConfirmPoller::resolvedPath(own.path()) + "/.shell_confirm_response.json";
        QCOMPARE(ShellConfirmPoller::shellReplyFileURL(" " + own.path() + "/.shell_confirm_response.json\n"), ownPath);
        QTemporaryDir foreign;
        QString foreignFolder = "/usr";
        if (::getuid() == 0) {
            QVERIFY(::chown(QFile::encodeName(foreign.path()).constData(), 65534, 65534) == 0);
            foreignFolder = foreign.path();
        }
        QDir().mkpath(kavoHome());
        QCOMPARE(ShellConfirmPoller::shellReplyFileURL(foreignFolder + "/.shell_confirm_response.json"), reply());
    }

    void writesOnlyTheExpectedRequest()
    {
        QDir().mkpath(kavoHome());
        writeJson(expected(), "{\"request_id\": \"r7\"}");
        QVERIFY(!ShellConfirmPoller::writeShellReplyFile("r8", "allow_once", std::nullopt));
        QVERIFY(!QFile::exists(reply()));
        QVERIFY(temporaryFiles(kavoHome()).isEmpty());

        QVERIFY(ShellConfirmPoller::writeShellReplyFile(" r7 ", "allow_10", std::nullopt));
        QCOMPARE(readJson(reply()), (QJsonObject{{"request_id", "r7"}, {"choice", "allow_10"}}));
        QCOMPARE(modeOf(reply()), mode_t(0600));
        QVERIFY(temporaryFiles(kavoHome()).isEmpty());
    }

    void choiceWords_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("written");
        QTest::newRow("unknown") << "allow_15" << "deny";
        QTest::newRow("ten minutes") << "allow_10" << "allow_10";
        QTest::newRow("cancel") << "cancel" << "cancel";
        QTest::newRow("grant is no shell word") << "grant" << "deny";
    }
    void choiceWords()
    {
        QFETCH(QString, choice);
        QFETCH(QString, written);
        QDir().mkpath(kavoHome());
        writeJson(expected(), "{\"request_id\": 42}");
        QVERIFY(ShellConfirmPoller::writeShellReplyFile("42", choice, std::nullopt));
        QCOMPARE(readJson(reply()).value("choice").toString(), written);
    }

    void replacesAnEarlierReply()
    {
        QDir().mkpath(kavoHome());
        writeJson(reply(), "{\"request_id\": \"old\", \"choice\": \"deny\"}");
        QVERIFY(::chmod(QFile::encodeName(reply()).constData(), 0644) == 0);
        writeJson(expected(), "{\"request_id\": \"new\"}");
        QVERIFY(ShellConfirmPoller::writeShellReplyFile("new", "allow_once", std::nullopt));
        QCOMPARE(readJson(reply()).value("request_id").toString(), QStringLiteral("new"));
        QCOMPARE(modeOf(reply()), mode_t(0600));
    }

    void ownFolderOutsideHome()
    {
        QTemporaryDir own;
        writeJson(own.filePath(".shell_confirm_expected.json"), "{\"request_id\": \"x1\"}");
        QVERIFY(ShellConfirmPoller::writeShellReplyFile("x1", "deny", own.filePath(".shell_confirm_response.json")));
        QCOMPARE(readJson(own.filePath(".shell_confirm_response.json")).value("choice").toString(), QStringLiteral("deny"));
    }

    void linkedHomeDataFolderIsRefused()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), kavoHome()));
        writeJson(elsewhere.filePath(".shell_confirm_expected.json"), "{\"request_id\": \"r1\"}");
        QVERIFY(!ShellConfirmPoller::writeShellReplyFile("r1", "allow_once", std::nullopt));
        QVERIFY(!ShellConfirmPoller::writeShellReplyFile("r1", "allow_once", kavoHome() + "/.shell_confirm_response.json"));
        QVERIFY(!QFile::exists(elsewhere.filePath(".shell_confirm_response.json")));
    }

    void emptyRequestID()
    {
        QDir().mkpath(kavoHome());
        writeJson(expected(), "{\"request_id\": \"r1\"}");
        QVERIFY(!ShellConfirmPoller::writeShellReplyFile("  ", "deny", std::nullopt));
    }
};

KAVO_TEST(TestShellReplyFile)
#include "TestShellReplyFile.moc"
