#include "platform/UserDefaults.h"
#include "results/DeliverableCardModel.h"
#include "results/OperationalDownloadPrefs.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTest>


// Which tool results become landed-file cards, and which paths a card may point at.
class TestDeliverableCardModel : public QObject
{
    Q_OBJECT
private:
    static QString home() { return QDir::homePath(); }
    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

private slots:
    void init()
    {
        applyDownloadsDirOverride(QString());
        QDir(home() + "/Downloads").removeRecursively();
        QDir().mkpath(home() + "/Downloads");
    }

    void parse_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("kind");   // -1: no card
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path"); // relative to home

        const QString ok = "Download successful\nsaved to: ~/Downloads/report.pdf";
        QTest::newRow("download") << " Download_File " << ok << false << 0 << "report.pdf" << "/Downloads/report.pdf";
        QTest::newRow("failed") << "download_file" << ok << true << -1 << "" << "";
        QTest::newRow("name tool") << "tool" << ok << false << -1 << "" << "";
        QTest::newRow("empty name") << "" << ok << false << -1 << "" << "";
        QTest::newRow("outside roots") << "download_file" << "Download successful\nSaved to: /tmp/report.pdf" << false << -1
                                       << "" << "";
        QTest::newRow("file url") << "download_file"
                                  << "Download successful\nSaved to: file:///home/x/Downloads/report.pdf" << false << -1
                                  << "" << "";
        QTest::newRow("relative") << "download_file" << "Download successful\nSaved to: Downloads/report.pdf" << false
                                  << -1 << "" << "";
        QTest::newRow("empty then path") << "download_file"
                                         << "Download successful\nSaved to:\nSaved to: ~/Downloads/b.zip" << false << 0
                                         << "b.zip" << "/Downloads/b.zip";
        QTest::newRow("video without phrase") << "download_video_yt_dlp" << "Saved to: ~/Downloads/v.mp4" << false << -1
                                              << "" << "";
        QTest::newRow("video") << "download_video_yt_dlp" << "Download complete\nSaved to: ~/Downloads/v.mp4" << false
                               << 0 << "v.mp4" << "/Downloads/v.mp4";
        QTest::newRow("save page, first phrase wins")
            << "save_webpage" << "Offline page saved. Download successful\nSaved to: ~/Downloads/p.html" << false << 0
            << "p.html" << "/Downloads/p.html";
        QTest::newRow("offline page title")
            << "save_webpage"
            << "Offline page saved\nOutput directory: ~/Downloads/page\nTitle: " + QString(200, QLatin1Char('T'))
            << false << 1 << QString(120, QLatin1Char('T')) << "/Downloads/page";
        QTest::newRow("screenshot by save_webpage keeps folder name")
            << "save_webpage" << "Full-page screenshot saved\nOutput directory: ~/Downloads/page\nTitle: Hello" << false
            << 1 << "page" << "/Downloads/page";
        QTest::newRow("screenshot tool title")
            << "screenshot_webpage" << "Full-page screenshot saved\nSaved to: ~/Documents/Kavo/shot.png\nTitle: Hello"
            << false << 1 << "Hello" << "/Documents/Kavo/shot.png";
        QTest::newRow("script failed, no artifacts")
            << "run_web_script" << "exit_code: 2\nrun_dir: ~/Downloads/run" << false << -1 << "" << "";
        QTest::newRow("script run dir") << "run_web_script" << "exit_code: 0\nrun_dir: ~/Downloads/run" << false << 1
                                        << "run" << "/Downloads/run";
        QTest::newRow("script run folder in home")
            << "run_web_script" << "artifacts:\n- ~/.cache/kavo/web_runs/17/shot.png" << false << 1 << "shot.png"
            << "/.cache/kavo/web_runs/17/shot.png";
        QTest::newRow("script run folder outside home")
            << "run_web_script" << "artifacts:\n- /var/tmp/x/web_runs/17/shot.png" << false << -1 << "" << "";
        QTest::newRow("wrote") << "write_web_act_file" << "wrote 42 bytes to ~/Downloads/notes.txt" << false << 1
                               << "notes.txt" << "/Downloads/notes.txt";
        QTest::newRow("wrote any case") << "write_web_act_file" << "Wrote 3 files To ~/Downloads/out" << false << 1
                                        << "out" << "/Downloads/out";
        QTest::newRow("wrote, name with ' to '")
            << "write_web_act_file" << "wrote 1 file to ~/Downloads/go to market.txt" << false << -1 << "" << "";
        QTest::newRow("key store under Downloads")
            << "download_file" << "Download successful\nSaved to: ~/Downloads/keychain.db" << false << -1 << "" << "";
    }

    void parse()
    {
        QFETCH(QString, tool);
        QFETCH(QString, output);
        QFETCH(bool, failed);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, path);
        const std::optional<QString> name = tool.isEmpty() ? std::nullopt : std::optional<QString>(tool);
        const std::optional<DeliverableCardModel> card = DeliverableCardModel::parse(name, output, failed);
        QCOMPARE(card.has_value(), kind >= 0);
        if (!card)
            return;
        QCOMPARE(int(card->kind), kind);
        QCOMPARE(card->title, title);
        QCOMPARE(card->revealPath, home() + path);
    }

    void artifactsPreferAFileOnDisk()
    {
        const QString output = "artifacts:\n- ~/Downloads/a.png\n\n- ~/Downloads/b.png\n- x: y\nrun_dir: ~/Downloads/x\n- ~/Downloads/c.png";
        QCOMPARE(DeliverableCardModel::artifactPaths(output),
                 QStringList({"~/Downloads/a.png", "~/Downloads/b.png", "x: y"}));
        QCOMPARE(DeliverableCardModel::artifactPaths("artifacts:\n- a\n--- end\n- b"), QStringList({"a"}));
        QCOMPARE(DeliverableCardModel::parseWebScriptRun(output)->title, QStringLiteral("a.png"));
        touch(home() + "/Downloads/b.png");
        QCOMPARE(DeliverableCardModel::parseWebScriptRun(output)->title, QStringLiteral("b.png"));
    }

    void symbolicLinksResolve()
    {
        QDir().mkpath(home() + "/elsewhere");
        touch(home() + "/Downloads/real.txt");
        QVERIFY(QFile::link(home() + "/Downloads", home() + "/elsewhere/dl"));
        QCOMPARE(DeliverableCardModel::revealablePath("~/elsewhere/dl/real.txt"), home() + "/Downloads/real.txt");
        // A link out of the Downloads folder leads outside the allowed roots.
        QVERIFY(QFile::link("/tmp", home() + "/Downloads/out"));
        QVERIFY(!DeliverableCardModel::revealablePath("~/Downloads/out/x.txt"));
    }

    void overrideMirrorsAndRefuses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("movies") << " ~/Movies " << true;
        QTest::newRow("elsewhere") << "/srv/kavo-downloads" << true;
        QTest::newRow("ssh") << "~/.ssh" << false;
        QTest::newRow("aws file") << "~/.aws/credentials" << false;
        QTest::newRow("etc") << "/etc/ssh" << false;
        QTest::newRow("root") << "/" << false;
        QTest::newRow("keychains") << "~/Library/Keychains" << false;
        QTest::newRow("system") << "/System/Library" << false;
        QTest::newRow("home") << "~" << false;
        QTest::newRow("home's parent") << QFileInfo(QDir::homePath()).absolutePath() << false;
        QTest::newRow("keyrings") << "~/.local/share/keyrings" << false;
        QTest::newRow("password store") << "~/.password-store/x" << false;
        QTest::newRow("proc") << "/proc/self" << false;
        QTest::newRow("relative") << "Movies" << false;
    }

    void overrideMirrorsAndRefuses()
    {
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        applyDownloadsDirOverride("~/Movies");
        applyDownloadsDirOverride(typed);
        const QString key = OperationalDownloadPrefs::overrideKey;
        QCOMPARE(UserDefaults::standard().contains(key), stored);
        QCOMPARE(extraDownloadRoots().size(), stored ? 1 : 0);
        if (!stored)
            return;
        QCOMPARE(UserDefaults::standard().stringValue(key), typed.trimmed());
        QCOMPARE(extraDownloadRoots().constFirst(), resolvedDownloadsPath(typed.trimmed()));
        const QString inside = extraDownloadRoots().constFirst() + "/clip.mp4";
        QCOMPARE(DeliverableCardModel::revealablePath(inside), inside);
    }

    void overrideLoadsFromDefaultsOnce()
    {
        UserDefaults::standard().setValue(OperationalDownloadPrefs::overrideKey, QStringLiteral("~/Movies"));
        QVERIFY(DeliverableCardModel::revealablePath("~/Movies/a.mp4"));
        QCOMPARE(extraDownloadRoots(), QStringList({home() + "/Movies"}));
        applyOperationalDownloadsDir(QJsonObject{{"downloads_dir_override", 3}});
        QCOMPARE(extraDownloadRoots().size(), 1);
        applyOperationalDownloadsDir(QJsonObject{});
        QVERIFY(extraDownloadRoots().isEmpty());
        QVERIFY(!UserDefaults::standard().contains(OperationalDownloadPrefs::overrideKey));

        // A protected value found in the defaults is removed rather than used.
        UserDefaults::standard().setValue(OperationalDownloadPrefs::overrideKey, QStringLiteral("~/.ssh"));
        QVERIFY(!DeliverableCardModel::revealablePath("~/.ssh/id_rsa"));
        QVERIFY(!UserDefaults::standard().contains(OperationalDownloadPrefs::overrideKey));
    }
};

KAVO_TEST(TestDeliverableCardModel)
#include "TestDeliverableCardModel.moc"
