#include "chat/bubbles/VideoLinkDetection.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QTest>

using OptionalText = std::optional<QString>;

class TestVideoLinkDetection : public QObject
{
    Q_OBJECT
private:
    // "url|platform|title" per link, "-" for no title.
    static QStringList describe(const QList<VideoPreviewLink>& links)
    {
        QStringList out;
        for (const VideoPreviewLink& link : links)
            out.append(link.url.toString() + u'|' + link.platform + u'|' + link.title.value_or(QStringLiteral("-")));
        return out;
    }

private slots:
    void mentionsOfASite_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mentions");
        QTest::newRow("none") << QStringLiteral("a plain reply about cooking") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("lower case") << QStringLiteral("see youtu.be/abc") << true;
        QTest::newRow("upper case") << QStringLiteral("WATCH ON YOUTUBE") << true;
        QTest::newRow("mixed case") << QStringLiteral("a tWiTcH stream") << true;
        QTest::newRow("at the very end") << QStringLiteral("on vimeo") << true;
        QTest::newRow("cut short at the end") << QStringLiteral("on vime") << false;
        QTest::newRow("kick without its domain") << QStringLiteral("kick off the meeting") << false;
        QTest::newRow("kick.com") << QStringLiteral("clips on Kick.com today") << true;
        QTest::newRow("Kelvin sign folds to k") << QStringLiteral("\u212Aick.com/clip") << true;
        QTest::newRow("rumble after other first letters") << QStringLiteral("try the rrrumble") << true;
    }
    void mentionsOfASite()
    {
        QFETCH(QString, text);
        QFETCH(bool, mentions);
        QCOMPARE(mentionsVideoSite(text), mentions);
    }

    void detection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("no keyword") << "See https://example.com/watch?v=abcdefg and www.site.org" << QStringList();
        QTest::newRow("short link with full stop")
            << "Watch this: https://youtu.be/dQw4w9WgXcQ." << QStringList{"https://youtu.be/dQw4w9WgXcQ|youtube|-"};
        QTest::newRow("markdown then bare duplicate")
            << "[Launch trailer](https://www.youtube.com/watch?v=dQw4w9WgXcQ) and https://youtu.be/dQw4w9WgXcQ"
            << QStringList{"https://www.youtube.com/watch?v=dQw4w9WgXcQ|youtube|Launch trailer"};
        QTest::newRow("markdown text kept unchanged")
            << "[ Clip ](https://vimeo.com/76979871)" << QStringList{"https://vimeo.com/76979871|vimeo| Clip "};
        QTest::newRow("markdown url as text")
            << "[https://youtu.be/abcde](https://youtu.be/abcde)" << QStringList{"https://youtu.be/abcde|youtube|https://youtu.be/abcde"};
        QTest::newRow("parenthesised bare link")
            << "A talk (https://vimeo.com/76979871)." << QStringList{"https://vimeo.com/76979871|vimeo|-"};
        QTest::newRow("balanced parentheses kept")
            << "See https://rumble.com/v1-clip_(full)" << QStringList{"https://rumble.com/v1-clip_(full)|rumble|-"};
        QTest::newRow("id of 4") << "https://youtu.be/abcd" << QStringList();
        QTest::newRow("id of 21") << "https://youtu.be/abcdefghijklmnopqrstu" << QStringList();
        QTest::newRow("id with dot") << "https://www.youtube.com/watch?v=abc.defg" << QStringList();
        QTest::newRow("main site without id") << "https://www.youtube.com/feed/trending" << QStringList();
        QTest::newRow("shorts") << "https://youtube.com/shorts/abcdefgh" << QStringList{"https://youtube.com/shorts/abcdefgh|youtube|-"};
        QTest::newRow("no-cookie embed") << "https://www.youtube-nocookie.com/embed/abcdefgh"
                                         << QStringList{"https://www.youtube-nocookie.com/embed/abcdefgh|youtube|-"};
        QTest::newRow("vimeo without id") << "https://vimeo.com/channels/staffpicks" << QStringList();
        QTest::newRow("vimeo album videos stay apart")
            << "https://vimeo.com/album/123/video/45678901 https://vimeo.com/album/123/video/45678902"
            << QStringList{"https://vimeo.com/album/123/video/45678901|vimeo|-", "https://vimeo.com/album/123/video/45678902|vimeo|-"};
        QTest::newRow("vimeo same video twice")
            << "https://vimeo.com/45678901 https://player.vimeo.com/video/45678901"
            << QStringList{"https://vimeo.com/45678901|vimeo|-"};
        QTest::newRow("bare twitch site") << "https://twitch.tv/ and https://www.kick.com" << QStringList();
        QTest::newRow("channel differing in query")
            << "https://www.twitch.tv/somechannel?a=1 https://twitch.tv/SomeChannel?b=2"
            << QStringList{"https://www.twitch.tv/somechannel?a=1|twitch|-"};
        QTest::newRow("kick query only") << "https://kick.com/?clip=5" << QStringList{"https://kick.com/?clip=5|kick|-"};
        QTest::newRow("three dots") << "https://youtu.be/abcdefg...x" << QStringList();
        QTest::newRow("ellipsis") << QStringLiteral("https://www.youtube.com/watch?v=abcdefg&t=1\u2026") << QStringList();
        QTest::newRow("encoded ellipsis") << "https://www.youtube.com/watch?v=abcdefg&x=%E2%80%A6" << QStringList();
        QTest::newRow("capital scheme") << "HTTPS://YOUTU.BE/abcdefg" << QStringList{"https://youtu.be/abcdefg|youtube|-"};
        QTest::newRow("foreign subdomain") << "https://gaming.youtube.com/watch?v=abcdefg" << QStringList();
        QTest::newRow("straight quotes title")
            << "\"Launch trailer\" https://youtu.be/abcdefg" << QStringList{"https://youtu.be/abcdefg|youtube|Launch trailer"};
        QTest::newRow("curly quotes title") << QStringLiteral("\u201CLaunch trailer\u201D \u2014 https://youtu.be/abcdefg")
                                            << QStringList{"https://youtu.be/abcdefg|youtube|Launch trailer"};
        QTest::newRow("bold title with colon")
            << "**Launch trailer:** https://youtu.be/abcdefg" << QStringList{"https://youtu.be/abcdefg|youtube|Launch trailer"};
        QTest::newRow("title after link unused")
            << "https://youtu.be/abcdefg \"Launch trailer\"" << QStringList{"https://youtu.be/abcdefg|youtube|-"};
        QTest::newRow("title on earlier line unused")
            << "\"Launch trailer\"\nhttps://youtu.be/abcdefg" << QStringList{"https://youtu.be/abcdefg|youtube|-"};
        QTest::newRow("two-character quote") << "\"Hi\" https://youtu.be/abcdefg" << QStringList{"https://youtu.be/abcdefg|youtube|-"};
        QTest::newRow("quoted link is no title")
            << "\"http trailer\" https://youtu.be/abcdefg" << QStringList{"https://youtu.be/abcdefg|youtube|-"};
        QTest::newRow("last ending title wins")
            << "**First one** then \"Second one\" https://youtu.be/abcdefg"
            << QStringList{"https://youtu.be/abcdefg|youtube|Second one"};
    }
    void detection()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QCOMPARE(describe(detectVideoLinks(text, 8)), links);
    }

    void limitKeepsMarkdownFirst()
    {
        QStringList parts;
        for (int i = 0; i < 6; ++i)
            parts << QStringLiteral("https://youtu.be/bare%1xyz").arg(i);
        for (int i = 0; i < 4; ++i)
            parts << QStringLiteral("[Clip %1](https://youtu.be/mark%1xyz)").arg(i);
        const auto links = detectVideoLinks(parts.join(u' '), 8);
        QCOMPARE(links.size(), 8);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(links.at(i).title, OptionalText(QStringLiteral("Clip %1").arg(i)));
        QCOMPARE(links.at(4).url.toString(), QStringLiteral("https://youtu.be/bare0xyz"));
        QCOMPARE(links.at(7).url.toString(), QStringLiteral("https://youtu.be/bare3xyz"));
        QVERIFY(detectVideoLinks(parts.join(u' '), 0).isEmpty());
        QCOMPARE(detectVideoLinks(parts.join(u' '), 2).size(), 2);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::newRow("short") << "https://youtu.be/dQw4w9WgXcQ" << "youtube:dQw4w9WgXcQ";
        QTest::newRow("watch") << "https://m.youtube.com/watch?v=dQw4w9WgXcQ&t=3" << "youtube:dQw4w9WgXcQ";
        QTest::newRow("vimeo qualifying component") << "https://vimeo.com/123/45678901" << "vimeo:45678901";
        QTest::newRow("channel") << "https://www.Twitch.tv/Chan/videos?x=1" << "twitch:twitch.tv/chan/videos";
    }
    void keys()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        const QUrl parsed(url);
        const auto platform = videoPlatform(parsed);
        QVERIFY(platform);
        QCOMPARE(videoDedupKey(parsed, *platform), key);
    }

    void helpers()
    {
        QCOMPARE(trimTrailingURLPunctuation("https://a.b/c).\"'"), QStringLiteral("https://a.b/c"));
        QCOMPARE(trimTrailingURLPunctuation("https://a.b/(c)"), QStringLiteral("https://a.b/(c)"));
        QCOMPARE(cleanVideoTitle(QStringLiteral("  \"\u201CTrailer \u2014\u201D\"  ")), OptionalText("Trailer"));
        QCOMPARE(cleanVideoTitle("ab"), OptionalText());
        QCOMPARE(cleanVideoTitle("see ftp://x"), OptionalText());
        QCOMPARE(titleBeforeLink("x", 0), OptionalText());
        QCOMPARE(videoPlatform(QUrl("ftp://youtu.be/abcdefg")), OptionalText());
        QCOMPARE(videoPlatform(QUrl("https://player.kick.com/x")), OptionalText("kick"));
        QCOMPARE(youtubeVideoID(QUrl("https://youtu.be/?v=abcdefg")), OptionalText());
        QCOMPARE(youtubeVideoID(QUrl("https://www.youtube.com/live/abcdefg?v=")), OptionalText("abcdefg"));

        // Chips are keyed by the encoded absolute string; equality takes the title in.
        const VideoPreviewLink link{QUrl(QStringLiteral("https://rumble.com/v1-caf\u00E9")), "rumble", std::nullopt};
        QCOMPARE(link.id(), QStringLiteral("https://rumble.com/v1-caf%C3%A9"));
        VideoPreviewLink titled = link;
        titled.title = QStringLiteral("Caf\u00E9");
        QVERIFY(!(titled == link));
    }
};

KAVO_TEST(TestVideoLinkDetection)
#include "TestVideoLinkDetection.moc"
