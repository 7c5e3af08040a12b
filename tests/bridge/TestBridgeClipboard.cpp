#include "bridge/CalendarService.h"
#include "support/TestRegistry.h"

#include "BridgeTestClient.h"

#include <QBuffer>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTest>

#include <memory>

// The clipboard and text-recognition routes over a real server.
class TestBridgeClipboard : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<CalendarService> m_service;

    BridgeTestReply exchange(const QByteArray& method, const QByteArray& target, const QByteArray& body = {})
    {
        return bridgeExchange(m_service->port(), bridgeTestRequest(method, target, "tok", body), 120000);
    }

    static QByteArray png(const QImage& image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    static QImage textImage(const QStringList& lines)
    {
        QImage image(560, 80 * int(lines.size()) + 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(36);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(30, 65 + 80 * i, lines[i]);
        return image;
    }

private slots:
    void init()
    {
        m_service = std::make_unique<CalendarService>(0, CalendarService::Deadlines{});
        m_service->bridgeAuthState().setToken("tok");
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { m_service.reset(); }

    void text()
    {
        QCOMPARE(exchange("GET", "/clipboard/text").json(), (QJsonObject{{"success", true}, {"text", ""}}));
        QCOMPARE(exchange("POST", "/clipboard/text", "{\"text\":\"héllo\"}").body, QByteArray("{\"success\":true}"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("héllo"));
        QCOMPARE(exchange("GET", "/clipboard/text").json().value("text").toString(), QStringLiteral("héllo"));
        // Without a string "text" nothing changes on the clipboard.
        for (const QByteArray& body : {QByteArray("[1]"), QByteArray("{\"text\":5}"), QByteArray("{}")}) {
            const BridgeTestReply refused = exchange("POST", "/clipboard/text", body);
            QCOMPARE(refused.status, QByteArray("400 Bad Request"));
            QCOMPARE(refused.body, QByteArray("{\"success\":false,\"message\":\"Invalid body\"}"));
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("héllo"));
    }

    void images()
    {
        QCOMPARE(exchange("GET", "/clipboard/image").status, QByteArray("404 Not Found"));
        QCOMPARE(exchange("POST", "/clipboard/image/refresh").status, QByteArray("404 Not Found"));
        QCOMPARE(exchange("POST", "/clipboard/image", "GIF89a....").status, QByteArray("415 Unsupported Media Type"));
        const BridgeTestReply garbage = exchange("POST", "/clipboard/image", QByteArray::fromHex("89504E47") + "garbage");
        QCOMPARE(garbage.status, QByteArray("400 Bad Request"));
        QVERIFY(QGuiApplication::clipboard()->image().isNull());

        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30));
        QCOMPARE(exchange("POST", "/clipboard/image", png(image)).status, QByteArray("200 OK"));
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(20, 10));
        const BridgeTestReply read = exchange("GET", "/clipboard/image");
        QCOMPARE(read.status, QByteArray("200 OK"));
        QVERIFY(read.headers.contains("Content-Type: image/png"));
        QCOMPARE(QImage::fromData(read.body).pixelColor(5, 5), QColor(10, 200, 30));
        QCOMPARE(exchange("POST", "/clipboard/image/refresh").body, QByteArray("{\"success\":true}"));
    }

    void recognition()
    {
        QCOMPARE(exchange("POST", "/vision/ocr", "not an image").status, QByteArray("400 Bad Request"));
        QImage blank(200, 100, QImage::Format_RGB32);
        blank.fill(Qt::white);
        const BridgeTestReply empty = exchange("POST", "/vision/ocr", png(blank));
        QCOMPARE(empty.status, QByteArray("200 OK"));
        QCOMPARE(empty.json().value("text").toString(), QString());

        const BridgeTestReply read = exchange("POST", "/vision/ocr", png(textImage({"HELLO KAVO", "SECOND LINE", "THIRD 2026"})));
        QCOMPARE(read.status, QByteArray("200 OK"));
        const QStringList lines = read.json().value("text").toString().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("HELLO KAVO"));
        QCOMPARE(lines[2], QStringLiteral("THIRD 2026"));
    }
};

KAVO_TEST(TestBridgeClipboard)
#include "TestBridgeClipboard.moc"
