#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/InlineSpinner.h"
#include "chat/bubbles/VideoPreviewChipsModel.h"
#include "chat/bubbles/VideoPreviewChipsView.h"
#include "design/KavoTheme.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "text/MessageLinkOpener.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

VideoPreviewLink videoLink(const QString& url, const QString& platform, std::optional<QString> title = std::nullopt)
{
    return VideoPreviewLink{QUrl(url), platform, std::move(title)};
}

bool chipShowsSpinner(QAbstractButton* chip)
{
    const InlineSpinner* spinner = chip->findChild<InlineSpinner*>();
    return spinner && !spinner->isHidden();
}

} // namespace

class TestVideoLinkChips : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;
    QList<QUrl> m_opened;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        MessageLinkOpener::setOpenHandlerForTesting([this](const QUrl& url) { m_opened << url; });
    }
    void init() { m_opened.clear(); }

    void labels_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("label");
        const QString forty = QString(39, QLatin1Char('a')) + QLatin1Char('b');
        QTest::newRow("40 characters whole") << std::optional<QString>(forty) << "youtube" << forty;
        QTest::newRow("41 characters cut")
            << std::optional<QString>(forty + QLatin1Char('c')) << "youtube" << forty + QStringLiteral("\u2026");
        QTest::newRow("cut before trailing spaces")
            << std::optional<QString>(QString(38, QLatin1Char('x')) + QStringLiteral("  tail")) << "vimeo"
            << QString(38, QLatin1Char('x')) + QStringLiteral("\u2026");
        // A family emoji is one character: 40 of them are shown whole.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("grapheme clusters") << std::optional<QString>(family.repeated(40)) << "kick" << family.repeated(40);
        QTest::newRow("no title") << std::optional<QString>() << "youtube" << QStringLiteral("Preview \u00b7 YouTube");
        QTest::newRow("rumble") << std::optional<QString>() << "rumble" << QStringLiteral("Preview \u00b7 Rumble");
        QTest::newRow("unknown service") << std::optional<QString>() << "dailymotion"
                                         << QStringLiteral("Preview \u00b7 the Web");
    }
    void labels()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, platform);
        QFETCH(QString, label);
        QCOMPARE(videoChipLabel(videoLink("https://youtu.be/abcdefg", platform, title)), label);
    }

    void emptyListShowsNothing()
    {
        VideoPreviewChipsView view({}, QStringLiteral("t1"), nullptr);
        QVERIFY(view.header() == nullptr);
        QVERIFY(view.chips().isEmpty());
        QCOMPARE(view.sizeHint().height() <= 0 || view.height() == 0, true);
    }

    void chipsDescribeThemselves()
    {
        VideoPreviewChipsView view({videoLink("https://youtu.be/abcdefg", "youtube"),
                                    videoLink("https://vimeo.com/12345678", "vimeo", QStringLiteral("Launch trailer"))},
                                   QStringLiteral("t1"), nullptr);
        QCOMPARE(view.header()->text(), QStringLiteral("Videos"));
        QCOMPARE(view.chips().size(), 2);
        QCOMPARE(view.chips()[0]->text(), QStringLiteral("Preview \u00b7 YouTube"));
        QCOMPARE(view.chips()[1]->text(), QStringLiteral("Launch trailer"));
        QCOMPARE(view.chips()[0]->toolTip(), QStringLiteral("Preview this video in a window"));
        QCOMPARE(view.chips()[1]->accessibleName(), QStringLiteral("Preview video on Vimeo"));
        QCOMPARE(view.chips()[0]->objectName(), QStringLiteral("https://youtu.be/abcdefg"));
    }

    void requestBody_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("titled") << std::optional<QString>(QStringLiteral("Clip")) << QStringList{"thread_id", "title", "url"};
        QTest::newRow("untitled") << std::optional<QString>() << QStringList{"thread_id", "url"};
    }
    void requestBody()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(QStringList, keys);
        const QJsonObject body = QJsonDocument::fromJson(
            videoPreviewRequestBody(videoLink("https://youtu.be/abcdefg", "youtube", title), "t9")).object();
        QCOMPARE(body.keys(), keys);
        QCOMPARE(body.value("url").toString(), QStringLiteral("https://youtu.be/abcdefg"));
        QCOMPARE(body.value("thread_id").toString(), QStringLiteral("t9"));
    }

    void previewRequestReachesTheBackend()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        const VideoPreviewLink clip = videoLink("https://www.youtube.com/watch?v=abcdefg", "youtube", QStringLiteral("Clip"));
        VideoPreviewChipsView view({clip, videoLink("https://vimeo.com/12345678", "vimeo")}, QStringLiteral("t-video"),
                                   &endpoint);
        view.show();
        QSignalSpy finished(view.model(), &VideoPreviewChipsModel::previewFinished);
        QTest::mouseClick(view.chips()[0], Qt::LeftButton);
        // While it runs: this chip spins, every chip is disabled, another tap is ignored.
        QVERIFY(chipShowsSpinner(view.chips()[0]));
        QVERIFY(!chipShowsSpinner(view.chips()[1]));
        QVERIFY(!view.chips()[0]->isEnabled() && !view.chips()[1]->isEnabled());
        view.model()->startVideoPreview(view.links()[1]);
        QCOMPARE(view.model()->inFlightID(), std::optional<QString>(clip.id()));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][1].toBool(), true);
        QVERIFY(!view.model()->inFlightID());
        QVERIFY(!chipShowsSpinner(view.chips()[0]));
        QVERIFY(view.chips()[1]->isEnabled());
        QVERIFY(m_opened.isEmpty());

        // The backend stored exactly this request.
        QNetworkAccessManager manager;
        QNetworkRequest request(m_backend.baseUrl().resolved(QUrl("/preview/web_video?thread_id=t-video")));
        request.setRawHeader("X-Auth-Token", m_backend.token().toUtf8());
        QNetworkReply* reply = manager.get(request);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        const QJsonObject stored = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        QCOMPARE(stored.value("previews").toArray().size(), 1);
        const QJsonObject preview = stored.value("previews").toArray().at(0).toObject();
        QCOMPARE(preview.value("url").toString(), clip.url.toString());
        QCOMPARE(preview.value("title").toString(), QStringLiteral("Clip"));
    }

    void backendNotReadyOpensTheBrowser()
    {
        StaticBackendEndpoint endpoint; // idle: no base URL, no token
        const VideoPreviewLink clip = videoLink("https://rumble.com/v1-clip", "rumble");
        VideoPreviewChipsView view({clip}, QStringLiteral("t1"), &endpoint);
        QSignalSpy finished(view.model(), &VideoPreviewChipsModel::previewFinished);
        view.model()->tap(clip);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(m_opened, QList<QUrl>{clip.url});
        QCOMPARE(endpoint.startCount(), 0);
    }

    void refusalsOpenTheBrowser_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("404") << 404 << 0;
        QTest::newRow("500") << 500 << 0;
        QTest::newRow("no answer within 8 s") << 200 << -1;
    }
    void refusalsOpenTheBrowser()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        ScriptedHttpServer server([&](const auto&) { return ScriptedHttpServer::Response{status, "{}", {}, delayMs}; });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const VideoPreviewLink clip = videoLink("https://twitch.tv/somechannel", "twitch");
        VideoPreviewChipsView view({clip}, QStringLiteral("t1"), &endpoint);
        QSignalSpy finished(view.model(), &VideoPreviewChipsModel::previewFinished);
        view.model()->tap(clip);
        QVERIFY(finished.wait(VideoPreviewChipsModel::kRequestTimeoutMs + 4000));
        QCOMPARE(m_opened, QList<QUrl>{clip.url});
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].method, QByteArray("POST"));
        QCOMPARE(server.requests[0].target, QByteArray("/preview/web_video"));
        QCOMPARE(server.requests[0].headers.value("x-auth-token"), QByteArray("tok"));
        QCOMPARE(server.requests[0].headers.value("content-type"), QByteArray("application/json"));
    }

    void previewActionReplacesTheRequest()
    {
        ScriptedHttpServer server;
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const VideoPreviewLink clip = videoLink("https://kick.com/somebody", "kick");
        QList<VideoPreviewLink> previewed;
        VideoPreviewChipsView view({clip}, QStringLiteral("t1"), &endpoint,
                                   [&](const VideoPreviewLink& tapped) { previewed << tapped; });
        view.show();
        QTest::mouseClick(view.chips()[0], Qt::LeftButton);
        QCOMPARE(previewed, QList<VideoPreviewLink>{clip});
        QVERIFY(!view.model()->inFlightID());
        QVERIFY(!chipShowsSpinner(view.chips()[0]));
        QTest::qWait(50);
        QVERIFY(server.requests.isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

    void render()
    {
        ScriptedHttpServer server([](const auto&) { return ScriptedHttpServer::Response{200, {}, {}, -1}; });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        for (const KavoAppearance appearance : {KavoAppearance::Light, KavoAppearance::Dark}) {
            const KavoTheme& theme = KavoTheme::standard(appearance);
            QWidget host;
            QPalette pal = host.palette();
            pal.setColor(QPalette::Window, theme.surface.canvas);
            host.setPalette(pal);
            host.setAutoFillBackground(true);
            auto* view = new VideoPreviewChipsView(
                {videoLink("https://youtu.be/abcdefg", "youtube"),
                 videoLink("https://vimeo.com/12345678", "vimeo",
                      QStringLiteral("A rather long launch trailer title that goes on and on")),
                 videoLink("https://twitch.tv/channel", "twitch", QStringLiteral("Live now"))},
                QStringLiteral("t1"), &endpoint, {}, &host);
            view->applyTheme(theme);
            view->move(12, 12);
            view->resize(560, view->sizeHint().height());
            host.resize(584, view->sizeHint().height() + 24);
            host.show();
            view->model()->tap(view->links()[2]);
            QTest::qWait(60);
            // Geometry: header above one row of chips, 6 points apart, chips in order.
            const QList<QAbstractButton*>& chips = view->chips();
            QCOMPARE(chips[1]->text(), QStringLiteral("A rather long launch trailer title that\u2026"));
            QVERIFY(chips[0]->geometry().right() + 6 <= chips[1]->geometry().left() + 1);
            QCOMPARE(chips[0]->height(), chips[1]->height());
            QVERIFY(chips[0]->width() > chips[0]->fontMetrics().horizontalAdvance(chips[0]->text()) + 16);
            QVERIFY(chipShowsSpinner(chips[2]));
            const QString name = appearance == KavoAppearance::Dark ? "dark" : "light";
            QVERIFY(host.grab().save("/tmp/bubbleparts-video-chips-" + name + ".png"));
        }
    }
};

KAVO_TEST(TestVideoLinkChips)
#include "TestVideoLinkChips.moc"
