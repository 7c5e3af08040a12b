#include "quickpanel/QuickPanelSizing.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

QuickPanelMessage quickSizingMessage(bool isUser, const QString& text)
{
    QuickPanelMessage message;
    message.isUser = isUser;
    message.text = text;
    return message;
}

} // namespace

class TestQuickPanelSizing : public QObject
{
    Q_OBJECT

private slots:
    void lineCounts()
    {
        QCOMPARE(QuickPanelSizing::estimatedLineCount(QString(), 46), 1);
        QCOMPARE(QuickPanelSizing::estimatedLineCount(QString(47, u'a'), 46), 2);
        QCOMPARE(QuickPanelSizing::estimatedLineCount(QStringLiteral("a\r\nb\n"), 46), 3);
        QCOMPARE(QuickPanelSizing::composerFieldHeight(QString()), 27);
        QCOMPARE(QuickPanelSizing::composerFieldHeight(QStringLiteral("a\nb")), 44);
        QCOMPARE(QuickPanelSizing::composerFieldHeight(QString(200, u'a')), 56);
    }

    // The capped count reads only as far as it needs, and says what the full count, capped, says.
    void cappedLineCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("one short line") << QStringLiteral("hello");
        QTest::newRow("one long line") << QString(200, u'a');
        QTest::newRow("two lines") << QStringLiteral("a\nb");
        QTest::newRow("ends in a line feed") << QStringLiteral("a\n");
        QTest::newRow("CR LF pairs") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("CR before CR LF") << QStringLiteral("a\r\r\nb");
        QTest::newRow("lone CR") << QStringLiteral("a\rb");
        QTest::newRow("empty lines") << QStringLiteral("\n\n\n\n");
        QTest::newRow("combining marks") << QString(QStringLiteral("e\u0301").repeated(60));
        QTest::newRow("long prose") << QStringLiteral("Some words on a line.\n").repeated(200000);
    }
    void cappedLineCounts()
    {
        QFETCH(QString, text);
        for (const int atMost : {1, 2, 3, 50})
            QCOMPARE(QuickPanelSizing::estimatedLineCountUpTo(text, 46, atMost),
                     std::min(QuickPanelSizing::estimatedLineCount(text, 46), atMost));
    }

    void panelHeights()
    {
        QuickPanelSizing::Inputs empty;
        QCOMPARE(QuickPanelSizing::preferredPanelHeight(empty), 108.0);

        QuickPanelSizing::Inputs typed;
        typed.text = QString(100, u'x');
        typed.connectionStatusDisplay = QStringLiteral("Unavailable");
        QCOMPARE(QuickPanelSizing::preferredPanelHeight(typed), 136.0);

        QuickPanelSizing::Inputs talk;
        talk.showsTranscript = true;
        talk.messages = {quickSizingMessage(true, QStringLiteral("hi")), quickSizingMessage(false, QString(200, u'r'))};
        QCOMPARE(QuickPanelSizing::preferredPanelHeight(talk), 274.0);
        QCOMPARE(QuickPanelSizing::preferredWidthProgress(talk.messages), 1.0);

        QuickPanelSizing::Inputs running;
        running.showsTranscript = true;
        running.agentRunActive = true;
        QCOMPARE(QuickPanelSizing::preferredPanelHeight(running), 20.0 + 79 + 100);
    }

    void bubbleHeights()
    {
        QuickPanelMessage image = quickSizingMessage(true, QString());
        image.imageURLs = {QUrl(QStringLiteral("data:image/png;base64,AA=="))};
        QCOMPARE(QuickPanelSizing::estimatedBubbleHeight(image), 120.0);
        image.fileAttachments = {ChatFileAttachment{QStringLiteral("a.pdf"), QUrl(QStringLiteral("http://127.0.0.1/a"))}};
        QCOMPARE(QuickPanelSizing::estimatedBubbleHeight(image), 152.0);
        QCOMPARE(QuickPanelSizing::estimatedBubbleHeight(quickSizingMessage(true, QString())), 41.0);
        QCOMPARE(QuickPanelSizing::preferredWidthProgress({quickSizingMessage(false, QString(115, u'a'))}), 0.5);
        QCOMPARE(QuickPanelSizing::preferredWidthProgress({quickSizingMessage(true, QString(500, u'a'))}), 0.0);
    }

    void resizeTargets()
    {
        const QRect screen(0, 0, 1920, 1080);
        const QRect frame(700, 400, 460, 132);
        const auto half = QuickPanelSizing::resizeTarget(400, 0.5, frame, screen, QSize(460, 132));
        QCOMPARE(half.size, QSize(672, 424));
        QCOMPARE(half.frame.center().x(), frame.center().x());
        QCOMPARE(QuickPanelSizing::resizeTarget(2000, -1, frame, screen, QSize(460, 132)).size, QSize(576, 972));
        // Pulled back inside the screen inset by 24 points.
        const auto edge = QuickPanelSizing::resizeTarget(400, 1, QRect(1500, 900, 460, 132), screen, QSize(460, 132));
        QCOMPARE(edge.frame.right() + 1, 1920 - 24);
        QCOMPARE(edge.frame.bottom() + 1, 1080 - 24);
        // No screen: 560 to 720 wide, at most 820 high, no clamping.
        QCOMPARE(QuickPanelSizing::resizeTarget(5000, 1, frame, QRect(), QSize(460, 132)).size, QSize(720, 820));
        QCOMPARE(QuickPanelSizing::initialPanelWidth(1440), 460);
        QCOMPARE(QuickPanelSizing::initialPanelWidth(2560), 768);
        QCOMPARE(QuickPanelSizing::initialPanelWidth(0), 560);
    }

    void signatureFollowsContent()
    {
        QuickPanelSizing::Inputs inputs;
        const QString before = QuickPanelSizing::layoutSignature(inputs);
        inputs.attachmentURLs = {QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))};
        const QString after = QuickPanelSizing::layoutSignature(inputs);
        QVERIFY(before != after);
        QVERIFY(after.contains(QStringLiteral("attach|1|/tmp/a.png")));
        QCOMPARE(before, QStringLiteral("false|0|0|0|0|false|0|0|tip|0|"));
    }
};

KAVO_TEST(TestQuickPanelSizing)
#include "TestQuickPanelSizing.moc"
