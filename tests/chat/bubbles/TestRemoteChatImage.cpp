#include "app/ScriptedHttpServer.h"
#include "chat/bubbles/ChatRemoteImage.h"
#include "chat/bubbles/ChatRemoteImageModel.h"
#include "design/KavoTheme.h"
#include "support/TestImages.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

ScriptedHttpServer::Response pngResponse(const QByteArray& bytes)
{
    return ScriptedHttpServer::Response{200, bytes, {{"Content-Type", "image/png"}}, 0};
}

QUrl dataURL(const QByteArray& header, const QByteArray& payload)
{
    return QUrl(QString::fromLatin1("data:" + header + "," + payload));
}

} // namespace

class TestRemoteChatImage : public QObject
{
    Q_OBJECT

private slots:
    void init() { ChatRemoteImageModel::clearCache(); }

    void dataURLs_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("shows");
        const QByteArray png = pngBytes(QSize(40, 30), Qt::red);
        QTest::newRow("base64 png") << dataURL("image/png;base64", png.toBase64()) << true;
        QTest::newRow("no comma") << QUrl(QStringLiteral("data:image/png;base64")) << false;
        QByteArray spaced = png.toBase64();
        spaced.insert(8, "%20");
        QTest::newRow("base64 with white space") << dataURL("image/png;base64", spaced) << false;
        QTest::newRow("broken base64") << dataURL("image/png;base64", "iVBOR!!w0KGgo") << false;
        QTest::newRow("percent text, no image") << dataURL("text/plain", "hello%20world") << false;
        QTest::newRow("bad escape") << dataURL("image/png", "%ZZ") << false;
        QTest::newRow("percent-encoded png") << dataURL("image/png", png.toPercentEncoding()) << true;
    }
    void dataURLs()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, shows);
        ChatRemoteImage view(url, QStringLiteral("secret"));
        view.show();
        QTRY_VERIFY(view.branch() != ChatRemoteImage::Branch::Loading);
        QCOMPARE(view.branch() == ChatRemoteImage::Branch::Picture, shows);
        QCOMPARE(view.branch() == ChatRemoteImage::Branch::Failure, !shows);
    }

    void tokenOnlyForTheBackendsOwnOrigin()
    {
        const QByteArray png = pngBytes(QSize(20, 20), Qt::blue);
        ScriptedHttpServer backend([&](const auto&) { return pngResponse(png); });
        ScriptedHttpServer other([&](const auto&) { return pngResponse(png); });
        const auto fetch = [&](const QUrl& url, const QString& token) {
            ChatRemoteImageModel::clearCache();
            ChatRemoteImageModel model;
            model.setBackendOrigin(backend.baseUrl());
            QSignalSpy finished(&model, &ChatRemoteImageModel::loadFinished);
            model.load(url, token);
            QVERIFY(finished.wait(5000));
            QVERIFY(model.hasImage());
        };
        fetch(backend.baseUrl().resolved(QUrl("/attachment/id/att_1")), QStringLiteral("secret"));
        QUrl viaLocalhost = backend.baseUrl().resolved(QUrl("/a.png"));
        viaLocalhost.setHost(QStringLiteral("LOCALHOST"));
        fetch(viaLocalhost, QStringLiteral("secret"));
        fetch(backend.baseUrl().resolved(QUrl("/b.png")), QString());
        fetch(other.baseUrl().resolved(QUrl("/c.png")), QStringLiteral("secret"));
        QCOMPARE(backend.requests.size(), 3);
        QCOMPARE(backend.requests[0].headers.value("x-auth-token"), QByteArray("secret"));
        QCOMPARE(backend.requests[1].headers.value("x-auth-token"), QByteArray("secret"));
        QVERIFY(!backend.requests[2].headers.contains("x-auth-token"));
        // Another loopback port is not the backend.
        QCOMPARE(other.requests.size(), 1);
        QVERIFY(!other.requests[0].headers.contains("x-auth-token"));
    }

    void failedFetches_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404") << 404 << pngBytes(QSize(4, 4), Qt::green);
        QTest::newRow("200 with html") << 200 << QByteArray("<html><body>nope</body></html>");
        QTest::newRow("500") << 500 << QByteArray();
    }
    void failedFetches()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ScriptedHttpServer server([&](const auto&) { return ScriptedHttpServer::Response{status, body, {}, 0}; });
        ChatRemoteImage view(server.baseUrl().resolved(QUrl("/x.png")), QString());
        view.model()->setBackendOrigin(server.baseUrl());
        view.show();
        QTRY_COMPARE(view.branch(), ChatRemoteImage::Branch::Failure);
        QCOMPARE(view.size(), ChatRemoteImage::kPlaceholderSize);
    }

    void newAddressThatFailsClearsTheOldPicture()
    {
        const QByteArray png = pngBytes(QSize(30, 30), Qt::darkCyan);
        bool serve = true;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (serve && request.target == "/a.png")
                return pngResponse(png);
            return ScriptedHttpServer::Response{404, {}, {}, 0};
        });
        ChatRemoteImage view(server.baseUrl().resolved(QUrl("/a.png")), QString());
        view.model()->setBackendOrigin(server.baseUrl());
        view.show();
        QTRY_COMPARE(view.branch(), ChatRemoteImage::Branch::Picture);

        // Loading the same address again and failing keeps the picture.
        serve = false;
        ChatRemoteImageModel::clearCache();
        view.hide();
        QSignalSpy finished(view.model(), &ChatRemoteImageModel::loadFinished);
        view.show();
        QVERIFY(finished.wait(5000));
        QCOMPARE(view.branch(), ChatRemoteImage::Branch::Picture);

        // Another address that fails must not keep showing the old picture.
        view.setUrl(server.baseUrl().resolved(QUrl("/b.png")));
        QVERIFY(finished.wait(5000));
        QCOMPARE(view.branch(), ChatRemoteImage::Branch::Failure);
        QVERIFY(!view.model()->hasImage());
    }

    void hidingCancelsAndShowingLoadsAgain()
    {
        ScriptedHttpServer server([](const auto&) { return ScriptedHttpServer::Response{200, {}, {}, -1}; });
        ChatRemoteImage view(server.baseUrl().resolved(QUrl("/slow.png")), QString());
        view.model()->setBackendOrigin(server.baseUrl());
        view.show();
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY(view.model()->isLoading());
        view.hide();
        QVERIFY(!view.model()->isLoading());
        QTest::qWait(50);
        QCOMPARE(view.branch(), ChatRemoteImage::Branch::Loading);
        view.show();
        QTRY_COMPARE(server.requests.size(), 2);
    }

    void decodedPicturesAreCachedAndBounded()
    {
        const QByteArray png = pngBytes(QSize(50, 40), Qt::magenta);
        ScriptedHttpServer server([&](const auto&) { return pngResponse(png); });
        const QUrl url = server.baseUrl().resolved(QUrl("/cached.png"));
        {
            ChatRemoteImage first(url, QString());
            first.model()->setBackendOrigin(server.baseUrl());
            first.show();
            QTRY_COMPARE(first.branch(), ChatRemoteImage::Branch::Picture);
        }
        ChatRemoteImage second(url, QString());
        second.model()->setBackendOrigin(server.baseUrl());
        second.show();
        QCOMPARE(second.branch(), ChatRemoteImage::Branch::Picture);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(ChatRemoteImageModel::cachedImageCount(), 1);

        // Pictures are kept at display resolution, never at their full size.
        const QImage huge = ChatRemoteImageModel::decodeForDisplay(pngBytes(QSize(4000, 2000), Qt::gray));
        QCOMPARE(huge.deviceIndependentSize().toSize(), QSize(320, 160));
        QVERIFY(huge.width() <= 640);
    }

    void geometry_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("wide, scaled to fit") << QSize(1000, 500) << QSize(320, 160);
        QTest::newRow("tall, scaled to fit") << QSize(300, 600) << QSize(120, 240);
        QTest::newRow("tiny, minimum frame") << QSize(10, 10) << QSize(80, 60);
        QTest::newRow("fits") << QSize(200, 100) << QSize(200, 100);
    }
    void geometry()
    {
        QFETCH(QSize, natural);
        QFETCH(QSize, frame);
        const QUrl url = dataURL("image/png;base64", pngBytes(natural, Qt::darkYellow).toBase64());
        ChatRemoteImage view(url, QString());
        view.show();
        QTRY_COMPARE(view.branch(), ChatRemoteImage::Branch::Picture);
        QCOMPARE(view.size(), frame);
        const QRectF picture = view.pictureRect();
        QVERIFY(picture.width() <= 320 && picture.height() <= 240);
        QVERIFY(qAbs(picture.width() / picture.height() - qreal(natural.width()) / natural.height()) < 0.05);
    }

    void render()
    {
        for (const KavoAppearance appearance : {KavoAppearance::Light, KavoAppearance::Dark}) {
            const KavoTheme& theme = KavoTheme::standard(appearance);
            QWidget host;
            QPalette pal = host.palette();
            pal.setColor(QPalette::Window, theme.surface.canvas);
            host.setPalette(pal);
            host.setAutoFillBackground(true);
            auto* layout = new QHBoxLayout(&host);
            QImage art(480, 300, QImage::Format_RGB32);
            art.fill(QColor(60, 120, 200));
            {
                QPainter painter(&art);
                painter.fillRect(QRect(40, 40, 200, 120), QColor(250, 200, 60));
            }
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            art.save(&buffer, "PNG");
            auto* picture = new ChatRemoteImage(dataURL("image/png;base64", bytes.toBase64()), QString(), &host);
            auto* failure = new ChatRemoteImage(QUrl(QStringLiteral("data:broken")), QString(), &host);
            ScriptedHttpServer server([](const auto&) { return ScriptedHttpServer::Response{200, {}, {}, -1}; });
            auto* loading = new ChatRemoteImage(server.baseUrl().resolved(QUrl("/wait.png")), QString(), &host);
            for (ChatRemoteImage* view : {picture, failure, loading}) {
                view->applyTheme(theme);
                layout->addWidget(view, 0, Qt::AlignTop);
            }
            host.show();
            QTRY_COMPARE(picture->branch(), ChatRemoteImage::Branch::Picture);
            QTRY_COMPARE(failure->branch(), ChatRemoteImage::Branch::Failure);
            QCOMPARE(loading->branch(), ChatRemoteImage::Branch::Loading);
            QTest::qWait(120);
            QCOMPARE(picture->size(), QSize(320, 200));
            QCOMPARE(failure->size(), QSize(120, 80));
            QCOMPARE(loading->size(), QSize(120, 80));
            const QString name = appearance == KavoAppearance::Dark ? "dark" : "light";
            QVERIFY(host.grab().save("/tmp/bubbleparts-remote-image-" + name + ".png"));
        }
    }
};

KAVO_TEST(TestRemoteChatImage)
#include "TestRemoteChatImage.moc"
