#include "app/BackendStartupNotice.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The one notice the app shows when its backend had to replace a database it could not read.
class TestBackendStartupNotice : public QObject
{
    Q_OBJECT
private:
    struct Shown
    {
        QString title;
        QString text;
    };

    // Starts the stand-in on the current home and collects what the notice presents.
    static QList<Shown> noticesOfALaunch(bool damaged)
    {
        const QString kavo = QDir::homePath() + QStringLiteral("/.kavo");
        QDir(kavo).removeRecursively();
        QDir().mkpath(kavo);
        if (damaged) {
            QFile db(kavo + QStringLiteral("/standin.db"));
            if (!db.open(QIODevice::WriteOnly))
                return {};
            db.write(QByteArray(8192, '\x5a'));
        }
        StandinBackend backend;
        if (!backend.start())
            return {};
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        QList<Shown> shown;
        BackendStartupNotice notice(&endpoint);
        notice.present = [&shown](const QString& title, const QString& text) { shown.append({title, text}); };
        QSignalSpy checked(&notice, &BackendStartupNotice::checked);
        endpoint.setState(BackendState::ready());
        if (!checked.wait(10000))
            return {};
        // Another change of the same launch asks nothing again.
        endpoint.setState(BackendState::ready());
        QTest::qWait(200);
        return checked.size() == 1 ? shown : QList<Shown>{{QStringLiteral("checked twice"), QString()}};
    }

private slots:
    void noticeText_data()
    {
        QTest::addColumn<QJsonObject>("health");
        QTest::addColumn<QString>("text");
        QTest::newRow("all well") << QJsonObject{{"ok", true}, {"status", "ok"}} << QString();
        QTest::newRow("a module failed") << QJsonObject{{"status", "degraded"}, {"failed_modules", "kanban"}} << QString();
        QTest::newRow("set aside") << QJsonObject{{"database_set_aside_as", "standin.db.unreadable-17"}}
                                   << "Kavo could not read its database, so it started a new one. The old file was kept "
                                      "as ~/.kavo/standin.db.unreadable-17.";
        QTest::newRow("not text") << QJsonObject{{"database_set_aside_as", 3}} << QString();
    }
    void noticeText()
    {
        QFETCH(QJsonObject, health);
        QFETCH(QString, text);
        QCOMPARE(BackendStartupNotice::noticeText(health), text);
    }

    void aReplacedDatabaseIsToldOnce()
    {
        const QList<Shown> shown = noticesOfALaunch(true);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, QStringLiteral("Kavo started with a new database"));
        QVERIFY(shown.first().text.contains(QStringLiteral("standin.db.unreadable-")));
    }

    void aSoundDatabaseSaysNothing()
    {
        QVERIFY(noticesOfALaunch(false).isEmpty());
    }
};

KAVO_TEST(TestBackendStartupNotice)
#include "TestBackendStartupNotice.moc"
