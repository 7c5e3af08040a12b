#include "app/DisplayWindowItem.h"
#include "results/DisplayWindowEvent.h"
#include "results/ResultsFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTest>

class TestDisplayWindowItem : public QObject
{
    Q_OBJECT

private slots:
    void contentTypeFollowsTheExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::newRow("no extension") << "/files/report" << "image";
        QTest::newRow("unknown") << "blob.bin" << "image";
        QTest::newRow("docx") << "a.DOCX" << "file";
        QTest::newRow("csv") << "a.csv" << "file";
        QTest::newRow("flac") << "a.flac" << "file";
        QTest::newRow("m4v") << "a.m4v" << "video";
        QTest::newRow("htm") << "a.htm" << "html";
        QTest::newRow("markdown") << "a.markdown" << "markdown";
        QTest::newRow("txt") << "a.txt" << "text";
        QTest::newRow("pdf") << "a.pdf" << "pdf";
    }

    void contentTypeFollowsTheExtension()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QCOMPARE(DisplayWindowItem::contentTypeForPath(path), type);
    }

    void urlRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("embed");
        QTest::addColumn<bool>("page");
        QTest::newRow("backend file") << "http://127.0.0.1:8123/files/a.png" << true << false << false;
        QTest::newRow("localhost https") << "https://LOCALHOST/files/a.png" << true << false << false;
        QTest::newRow("other path") << "http://127.0.0.1/api/files/a" << false << false << false;
        QTest::newRow("other host") << "http://10.0.0.1/files/a" << false << false << false;
        QTest::newRow("youtube embed") << "https://www.youtube-nocookie.com/embed/x" << false << true << false;
        QTest::newRow("http embed") << "http://player.vimeo.com/video/1" << false << false << false;
        QTest::newRow("rumble embed") << "https://rumble.com/embed/v1" << false << true << true;
        QTest::newRow("rumble page") << "https://rumble.com/v1-title.html" << false << false << true;
        QTest::newRow("short link") << "https://youtu.be/x" << false << false << true;
        QTest::newRow("evil host") << "https://youtube.com.evil.example/x" << false << false << false;
    }

    void urlRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, preview);
        QFETCH(bool, embed);
        QFETCH(bool, page);
        QCOMPARE(isAllowedPreviewURL(QUrl(url)), preview);
        QCOMPARE(DisplayWindowItem::isAllowedEmbedURL(QUrl(url)), embed);
        QCOMPARE(DisplayWindowItem::isAllowedWebPageURL(QUrl(url)), page);
    }

    void platformLabels()
    {
        QCOMPARE(DisplayWindowItem::platformLabel(QStringLiteral("YouTube")), QStringLiteral("YouTube"));
        QCOMPARE(DisplayWindowItem::platformLabel(QStringLiteral("kick")), QStringLiteral("Kick"));
        QCOMPARE(DisplayWindowItem::platformLabel(QStringLiteral(" vimeo")), QStringLiteral("the Web"));
        QCOMPARE(DisplayWindowItem::platformLabel(std::nullopt), QStringLiteral("the Web"));
    }

    void localFilesAndFileBackedItems()
    {
        const QString folder = QDir::homePath() + QStringLiteral("/Documents/Kavo");
        QVERIFY(QDir().mkpath(folder));
        QFile chart(folder + QStringLiteral("/chart.png"));
        QVERIFY(chart.open(QIODevice::WriteOnly));
        chart.write("png");
        chart.close();

        DisplayWindowItem item;
        item.url = QUrl(QStringLiteral("http://localhost:9/files/chart.png"));
        QCOMPARE(item.localFileURL(), std::optional<QUrl>(QUrl::fromLocalFile(folder + QStringLiteral("/chart.png"))));
        QVERIFY(item.isFileBacked());
        item.url = QUrl(QStringLiteral("http://localhost:9/files/missing.png"));
        QVERIFY(!item.localFileURL());
        item.url = QUrl(QStringLiteral("http://localhost:9/files/.."));
        QVERIFY(!item.localFileURL());
        // Only the last component counts, so nothing outside the folder is ever named.
        item.url = QUrl(QStringLiteral("http://localhost:9/files/%2E%2E%2Fchart.png"));
        QCOMPARE(item.localFileURL(), std::optional<QUrl>(QUrl::fromLocalFile(folder + QStringLiteral("/chart.png"))));
        item.url = QUrl(QStringLiteral("http://example.com/files/chart.png"));
        QVERIFY(!item.localFileURL());
        QVERIFY(!item.isFileBacked());

        item.url = QUrl(QStringLiteral("http://localhost:9/files/chart.png"));
        item.inlineHTML = QStringLiteral("<p>inline</p>");
        QVERIFY(!item.isFileBacked());
        item.committedArtifactURL = QUrl::fromLocalFile(folder + QStringLiteral("/gone.md"));
        QVERIFY(item.isFileBacked());
    }

    void eventsBecomeItems()
    {
        using Event = QJsonObject;
        const QString token = QStringLiteral("tok");
        auto page = displayWindowItemFromEvent(
            Event{{"url", "http://127.0.0.1:8/files/a.png"}, {"user_initiated", true}}, token);
        QVERIFY(page);
        QCOMPARE(page->first.title, QStringLiteral("Display"));
        QCOMPARE(page->first.contentType, QStringLiteral("image"));
        QCOMPARE(page->first.authToken, token);
        QVERIFY(page->second.userInitiated);
        QVERIFY(!displayWindowItemFromEvent(Event{{"url", "http://example.com/files/a.png"}}, token));
        QVERIFY(!displayWindowItemFromEvent(Event{{"url", "file:///etc/passwd"}}, token));
        auto typed = displayWindowItemFromEvent(
            Event{{"url", "http://localhost/files/report.MD"}, {"title", "  "}, {"content_type", " "}}, token);
        QCOMPARE(typed->first.contentType, QStringLiteral("markdown"));
        QCOMPARE(typed->first.title, QStringLiteral("  "));
        typed = displayWindowItemFromEvent(
            Event{{"url", "http://localhost/files/x"}, {"content_type", " PDF\n"}}, token);
        QCOMPARE(typed->first.contentType, QStringLiteral("pdf"));

        // Embeds: allowed players over https only, never with the token.
        QVERIFY(!displayWindowItemFromEvent(
            Event{{"content_type", "web_embed"}, {"url", "http://player.vimeo.com/video/1"}}, token));
        QVERIFY(!displayWindowItemFromEvent(
            Event{{"content_type", "web_embed"}, {"url", "https://rumble.com/v1-x.html"}}, token));
        auto embed = displayWindowItemFromEvent(
            Event{{"content_type", "web_embed"}, {"url", "https://player.twitch.tv/?channel=a"},
                  {"page_url", "https://example.com/watch"}, {"platform", " Twitch\n"}},
            token);
        QVERIFY(embed);
        QVERIFY(embed->first.authToken.isEmpty());
        QVERIFY(!embed->first.webPageURL);
        QCOMPARE(embed->first.platform, std::optional<QString>(QStringLiteral("Twitch")));
        QCOMPARE(DisplayWindowItem::platformLabel(embed->first.platform), QStringLiteral("Twitch"));

        // A committed revision whose artifact is present, with its revision given as text.
        const QString relpath = QStringLiteral("p-event/rev-007.md");
        QVERIFY(QDir().mkpath(resultsFolderPath() + QStringLiteral("/p-event")));
        QFile artifact(resultsFolderPath() + u'/' + relpath);
        QVERIFY(artifact.open(QIODevice::WriteOnly));
        artifact.write("# Seven");
        artifact.close();
        const Event committedEvent{{"url", "http://127.0.0.1:8/files/served.md"},
                                   {"results_project_id", "p-event"},
                                   {"results_revision", "7"},
                                   {"results_artifact_relpath", relpath},
                                   {"title", "Seven"}};
        auto committed = displayWindowItemFromEvent(committedEvent, token);
        QVERIFY(committed && committed->first.isCommittedArtifact());
        QCOMPARE(committed->first.revisionNumber, std::optional<int>(7));
        QCOMPARE(committed->first.revisionCount, std::optional<int>(7));
        QCOMPARE(committed->first.committedArtifactURL,
                 std::optional<QUrl>(QUrl::fromLocalFile(resultsFolderPath() + u'/' + relpath)));
        Event spaced = committedEvent;
        spaced["results_revision"] = " 7";
        auto fallback = displayWindowItemFromEvent(spaced, token);
        QVERIFY(fallback && !fallback->first.isCommittedArtifact());
        Event escaping = committedEvent;
        escaping["results_artifact_relpath"] = "../../../.bashrc";
        QVERIFY(!displayWindowItemFromEvent(escaping, token)->first.isCommittedArtifact());
    }
};

KAVO_TEST(TestDisplayWindowItem)
#include "TestDisplayWindowItem.moc"
