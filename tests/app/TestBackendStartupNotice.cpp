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

// The one notice the app shows when its backend had to replace a database it could not read, or
// could read its settings file only in part.
class TestBackendStartupNotice : public QObject
{
    Q_OBJECT
private:
    struct Shown
    {
        QString title;
        QString text;
    };

    // Starts the stand-in on the current home, with `damaged` as the named file's bytes in
    // ~/.kavo when given, and collects what the notice presents.
    static QList<Shown> noticesOfALaunch(const QString& name = {}, const QByteArray& damaged = {})
    {
        const QString kavo = QDir::homePath() + QStringLiteral("/.kavo");
        QDir(kavo).removeRecursively();
        QDir().mkpath(kavo);
        if (!name.isEmpty()) {
            QFile file(kavo + u'/' + name);
            if (!file.open(QIODevice::WriteOnly))
                return {};
            file.write(damaged);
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
        const QString settings = QStringLiteral("The file that keeps Kavo's settings, ~/.kavo/app_prefs.json, was damaged.");
        const QString kept = QStringLiteral(" The file as it was is kept as ~/.kavo/app_prefs.json.unreadable-9.");
        QTest::newRow("settings partly read")
            << QJsonObject{{"preferences_damaged", QJsonObject{{"partly_read", true}, {"kept_aside_as", "app_prefs.json.unreadable-9"}}}}
            << settings + QStringLiteral(" What could be read of it is in use.") + kept;
        QTest::newRow("settings not read at all")
            << QJsonObject{{"preferences_damaged", QJsonObject{{"partly_read", false}, {"kept_aside_as", "app_prefs.json.unreadable-9"}}}}
            << QStringLiteral("The file that keeps Kavo's settings, ~/.kavo/app_prefs.json, was damaged and none of it "
                              "could be read, so Kavo uses its default settings.") + kept;
        QTest::newRow("settings not kept aside") << QJsonObject{{"preferences_damaged", QJsonObject{{"partly_read", true}}}}
                                                 << settings + QStringLiteral(" What could be read of it is in use.");
        QTest::newRow("both") << QJsonObject{{"database_set_aside_as", "standin.db.unreadable-17"},
                                             {"preferences_damaged", QJsonObject{{"partly_read", true}}}}
                              << "Kavo could not read its database, so it started a new one. The old file was kept "
                                 "as ~/.kavo/standin.db.unreadable-17.\n\n" + settings
                                     + QStringLiteral(" What could be read of it is in use.");
    }
    void noticeText()
    {
        QFETCH(QJsonObject, health);
        QFETCH(QString, text);
        QCOMPARE(BackendStartupNotice::noticeText(health), text);
    }

    void aDamagedFileIsToldOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("said");
        QTest::newRow("database") << QStringLiteral("standin.db") << QByteArray(8192, '\x5a')
                                  << QStringLiteral("Kavo started with a new database")
                                  << QStringLiteral("The old file was kept as ~/.kavo/standin.db.unreadable-");
        QTest::newRow("settings") << QStringLiteral("app_prefs.json") << QByteArray("{\"theme\": \"dark\", \"b\": \"\xff\"}")
                                  << QStringLiteral("Settings could not all be read")
                                  << QStringLiteral("What could be read of it is in use. The file as it was is kept "
                                                    "as ~/.kavo/app_prefs.json.unreadable-");
    }
    void aDamagedFileIsToldOnce()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, said);
        const QList<Shown> shown = noticesOfALaunch(file, bytes);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, title);
        QVERIFY2(shown.first().text.contains(said), qPrintable(shown.first().text));
    }

    void soundFilesSayNothing()
    {
        QVERIFY(noticesOfALaunch().isEmpty());
    }
};

KAVO_TEST(TestBackendStartupNotice)
#include "TestBackendStartupNotice.moc"
