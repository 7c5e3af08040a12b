#include "activity/ActivityTestSupport.h"
#include "activity/CaptureTestSupport.h"
#include "activity/InboxService.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {

ProactiveInboxItem inboxServiceItem(const QString& type, const QString& id)
{
    ProactiveInboxItem item;
    item.itemType = type;
    item.id = id;
    return item;
}

} // namespace

// The inbox's Discuss and quick-capture requests, against the real stand-in.
class TestInboxService : public QObject
{
    Q_OBJECT
private slots:
    void engageRoutes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("capture") << "capture" << "cap_1" << "/captures/cap_1/engage";
        QTest::newRow("card") << "action_card" << "card-2" << "/action_cards/card-2/engage";
        QTest::newRow("observation") << "proactive" << "p-3" << "/proactive/engage";
        QTest::newRow("any other type") << "connection" << "x" << "/proactive/engage";
        QTest::newRow("an id that is no path segment") << "capture" << "a/b" << "/captures/_invalid_id_/engage";
    }

    void engageRoutes()
    {
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QString, path);
        const QUrl url = InboxService::engageURL(QUrl(QStringLiteral("http://127.0.0.1:4000")), inboxServiceItem(type, id));
        QCOMPARE(url.path(), path);
    }

    void engageAgainstTheStandin()
    {
        ActivityStandin standin;
        QVERIFY(standin.start());
        const BackendConnection connection{standin.endpoint(), standin.backend.baseUrl()};
        const InboxService service;
        const QString captureID = storeStandinNote(standin, QStringLiteral("Call the plumber")).value("id").toString();
        QVERIFY(!captureID.isEmpty());

        const InboxService::EngageReply opened = runCaptureTask<InboxService::EngageReply>(
            [&](CancelToken token) { return service.engage(token, connection, inboxServiceItem("capture", captureID)); });
        QCOMPARE(opened.status, std::optional<int>(200));
        const QJsonObject body = QJsonDocument::fromJson(opened.body.value_or(QByteArray())).object();
        QVERIFY(!body.value(QStringLiteral("thread_id")).toString().isEmpty());

        // An observation names itself in the body: an unknown one is not found.
        const InboxService::EngageReply missing = runCaptureTask<InboxService::EngageReply>(
            [&](CancelToken token) { return service.engage(token, connection, inboxServiceItem("proactive", "nope")); });
        QCOMPARE(missing.status, std::optional<int>(404));

        standin.send("POST", QStringLiteral("test/engage/refuse"), QStringLiteral("{'status':409,'error':'busy'}"));
        const InboxService::EngageReply busy = runCaptureTask<InboxService::EngageReply>(
            [&](CancelToken token) { return service.engage(token, connection, inboxServiceItem("capture", captureID)); });
        QCOMPARE(busy.status, std::optional<int>(409));
        QCOMPARE(QJsonDocument::fromJson(busy.body.value_or(QByteArray())).object().value("error").toString(),
                 QStringLiteral("busy"));

        // No backend there: no status at all.
        standin.backend.stop();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Engage error:")));
        const InboxService::EngageReply unreachable = runCaptureTask<InboxService::EngageReply>(
            [&](CancelToken token) { return service.engage(token, connection, inboxServiceItem("capture", captureID)); });
        QVERIFY(!unreachable.status);
    }

    void quickCaptureKeepsTheFirstGraphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        QTest::newRow("short") << "Buy milk" << "Buy milk";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("long") << QString(4000, u'a') + QString(10, u'b') << QString(4000, u'a');
        // A flag is two code points and one grapheme: it is kept whole or not at all.
        const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
        QTest::newRow("a cluster at the edge") << QString(3999, u'a') + flag + flag << QString(3999, u'a') + flag;
    }

    void quickCaptureKeepsTheFirstGraphemes()
    {
        QFETCH(QString, text);
        QFETCH(QString, note);
        QCOMPARE(InboxService::quickCaptureNote(text), note);
    }

    void quickCaptureAgainstTheStandin()
    {
        ActivityStandin standin;
        QVERIFY(standin.start());
        const BackendConnection connection{standin.endpoint(), standin.backend.baseUrl()};
        const InboxService service;
        QVERIFY(runCaptureTask<bool>(
            [&](CancelToken token) { return service.postQuickCapture(token, connection, QStringLiteral("Renew the lease")); }));
        // The stand-in keeps only notes with text.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Quick capture not saved:")));
        QVERIFY(!runCaptureTask<bool>(
            [&](CancelToken token) { return service.postQuickCapture(token, connection, QStringLiteral("   ")); }));
        QList<QJsonObject> posted;
        for (const QJsonValue& row : standin.send("GET", QStringLiteral("captures")).body.value("captures").toArray())
            if (row.toObject().value("source").toString() == QLatin1String("shortcuts"))
                posted << row.toObject();
        QCOMPARE(posted.size(), 1);
        const QJsonObject capture = posted.first();
        QCOMPARE(capture.value("text").toString(), QStringLiteral("Renew the lease"));
        QCOMPARE(capture.value("metadata").toObject().value("surface").toString(), QStringLiteral("app_intent"));
    }
};

KAVO_TEST(TestInboxService)
#include "TestInboxService.moc"
