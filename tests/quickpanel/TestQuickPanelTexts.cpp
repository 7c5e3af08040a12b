#include "quickpanel/QuickPanelTexts.h"
#include "support/TestRegistry.h"

#include <QTest>

using QuickPanelTexts::StatusTone;

class TestQuickPanelTexts : public QObject
{
    Q_OBJECT

private slots:
    void sendErrorText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasBody");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        const QString busy = QStringLiteral("Wait for the current reply to finish before sending again.");
        QTest::newRow("409 without body") << QByteArray() << false << 409 << busy;
        QTest::newRow("413 message wins") << QByteArray("{\"message\":\" Too big! \"}") << true << 413 << QStringLiteral(" Too big! ");
        QTest::newRow("413 without body") << QByteArray() << false << 413 << QStringLiteral("File too large");
        QTest::newRow("edit expired") << QByteArray("{\"error\":\"edit_expired\"}") << true << 400
                                      << QStringLiteral("Edit session expired. Choose Edit again and resend.");
        QTest::newRow("blank message skipped") << QByteArray("{\"message\":\"   \",\"error\":\"thread_busy\"}") << true << 400 << busy;
        QTest::newRow("numeric message ignored") << QByteArray("{\"message\":3}") << true << 500 << QStringLiteral("Failed to send");
        QTest::newRow("not json") << QByteArray("oops") << true << 502 << QStringLiteral("Failed to send");
        QTest::newRow("array body") << QByteArray("[1]") << true << 409 << busy;
    }

    void sendErrorText()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, hasBody);
        QFETCH(int, status);
        QFETCH(QString, expected);
        const std::optional<QByteArray> reply = hasBody ? std::optional<QByteArray>(body) : std::nullopt;
        QCOMPARE(QuickPanelTexts::sendErrorText(reply, status), expected);
    }

    void statusDisplay_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("tone");
        QTest::newRow("empty") << QString() << QString() << int(StatusTone::secondary);
        QTest::newRow("stream error") << QStringLiteral("Backend error (stream)") << QStringLiteral("Unavailable") << int(StatusTone::red);
        QTest::newRow("reconnecting") << QStringLiteral("Reconnecting...") << QStringLiteral("Reconnecting") << int(StatusTone::yellow);
        QTest::newRow("auth") << QStringLiteral("Auth failed (stream)") << QStringLiteral("Auth issue") << int(StatusTone::orange);
        QTest::newRow("no backend") << QStringLiteral("Backend unavailable") << QStringLiteral("Unavailable") << int(StatusTone::red);
        QTest::newRow("history") << QStringLiteral("Could not load history") << QStringLiteral("Could not load history") << int(StatusTone::red);
        QTest::newRow("invalid url") << QStringLiteral("Invalid backend URL") << QStringLiteral("Invalid backend URL") << int(StatusTone::secondary);
        // Backend messages and feature failures are shown as written, never shortened away.
        QTest::newRow("capture failed") << QStringLiteral("Capture failed; uploaded files may remain on server")
                                        << QStringLiteral("Capture failed; uploaded files may remain on server") << int(StatusTone::red);
        QTest::newRow("backend message") << QStringLiteral("  Upload failed: disk full ") << QStringLiteral("Upload failed: disk full")
                                         << int(StatusTone::red);
        QTest::newRow("mesh") << QStringLiteral("Mesh send failed (HTTP 200).") << QStringLiteral("Mesh send failed (HTTP 200).")
                              << int(StatusTone::red);
    }

    void statusDisplay()
    {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QFETCH(int, tone);
        QCOMPARE(QuickPanelTexts::connectionStatusDisplay(status), shown);
        QCOMPARE(int(QuickPanelTexts::connectionStatusTone(status)), tone);
    }

    void replyCleanUpAndToolVerbs()
    {
        QCOMPARE(QuickPanelTexts::cleanQuickReplyText(QStringLiteral("**Note:**Next\r\nline")), QStringLiteral("**Note:**\nNext\nline"));
        QCOMPARE(QuickPanelTexts::cleanQuickReplyText(QStringLiteral("**Note:** spaced")), QStringLiteral("**Note:** spaced"));
        QCOMPARE(QuickPanelTexts::cleanQuickReplyText(QStringLiteral("**Note**:glued")), QStringLiteral("**Note**:glued"));
        QCOMPARE(QuickPanelTexts::quickToolVerb(QStringLiteral("search_web")), QStringLiteral("Search web\u2026"));
        QCOMPARE(QuickPanelTexts::quickToolVerb(std::nullopt), QStringLiteral("Tool\u2026"));
        QCOMPARE(QuickPanelTexts::quickToolVerb(QStringLiteral("  _ ")), QStringLiteral("Working\u2026"));
    }

    void hints()
    {
        QCOMPARE(QuickPanelTexts::composerHintText(true, false, 2, false), QString());
        QVERIFY(QuickPanelTexts::composerHintText(false, false, 2, false).startsWith(QStringLiteral("2 file(s) ready")));
        QCOMPARE(QuickPanelTexts::composerHintText(false, false, 0, true), QString());
        QVERIFY(QuickPanelTexts::composerHintText(false, false, 0, false).startsWith(QStringLiteral("Tip: /new")));
        QVERIFY(QuickPanelTexts::commandHelpText().startsWith(QStringLiteral("**Commands**\n\n\u2022 **/new**")));
        QVERIFY(!QuickPanelTexts::commandHelpText().endsWith(u'\n'));
    }
};

KAVO_TEST(TestQuickPanelTexts)
#include "TestQuickPanelTexts.moc"
