#include "app/SourceTree.h"
#include "bridge/CalendarService.h"
#include "bridge/TextRecognitionPlugin.h"
#include "platform/PluginLibrary.h"
#include "support/TestRegistry.h"

#include "BridgeTestClient.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Text recognition lives in a plug-in loaded with the first recognition: without it the route
// says recognition is not installed, and the bridge carries on.
class TestTextRecognitionPlugin : public QObject
{
    Q_OBJECT
    std::unique_ptr<CalendarService> m_service;

    static QByteArray whitePng()
    {
        QImage image(120, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    BridgeTestReply recognise()
    {
        return bridgeExchange(m_service->port(), bridgeTestRequest("POST", "/vision/ocr", "tok", whitePng()), 120000);
    }

private slots:
    void init()
    {
        m_service = std::make_unique<CalendarService>(0, CalendarService::Deadlines{});
        m_service->bridgeAuthState().setToken("tok");
    }

    void cleanup()
    {
        m_service.reset();
        PluginLibrary::setSearchFolders({buildTreePath()});
        TextRecognitionPlugin::forgetForTesting();
    }

    void withoutThePlugInTheRouteSaysSo()
    {
        const QTemporaryDir empty;
        PluginLibrary::setSearchFolders({empty.path()});
        TextRecognitionPlugin::forgetForTesting();
        const BridgeTestReply refused = recognise();
        QCOMPARE(refused.status, QByteArray("500 Internal Server Error"));
        QCOMPARE(refused.json().value("success").toBool(true), false);
        QCOMPARE(refused.json().value("message").toString(),
                 QStringLiteral("Vision OCR failed: ") + TextRecognitionPlugin::notInstalledText());
        // The rest of the bridge still answers.
        QCOMPARE(bridgeExchange(m_service->port(), bridgeTestRequest("GET", "/clipboard/text", "tok"), 30000).status,
                 QByteArray("200 OK"));
    }

    void thePlugInOfThisBuildRecognises()
    {
        const BridgeTestReply read = recognise();
        QCOMPARE(read.status, QByteArray("200 OK"));
        QCOMPARE(read.json().value("success").toBool(), true);
    }
};

KAVO_TEST(TestTextRecognitionPlugin)
#include "TestTextRecognitionPlugin.moc"
