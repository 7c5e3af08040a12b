#include "app/BackendStartupNotice.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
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

    // A fresh ~/.kavo, with `damaged` as the named file's bytes when given.
    static bool freshKavo(const QString& name = {}, const QByteArray& damaged = {})
    {
        const QString kavo = QDir::homePath() + QStringLiteral("/.kavo");
        QDir(kavo).removeRecursively();
        QDir().mkpath(kavo);
        if (name.isEmpty())
            return true;
        QFile file(kavo + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(damaged) == damaged.size();
    }

    // Starts the stand-in on a fresh ~/.kavo (freshKavo) and collects what the notice presents.
    static QList<Shown> noticesOfALaunch(const QString& name = {}, const QByteArray& damaged = {})
    {
        if (!freshKavo(name, damaged))
            return {{QStringLiteral("no home"), QString()}};
        return noticesOfTheNextLaunch();
    }

    // The same on ~/.kavo as it is.
    static QList<Shown> noticesOfTheNextLaunch()
    {
        const QList<Shown> failed{{QStringLiteral("no launch"), QString()}};
        StandinBackend backend;
        if (!backend.start())
            return failed;
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        QList<Shown> shown;
        BackendStartupNotice notice(&endpoint);
        notice.present = [&shown](const QString& title, const QString& text) { shown.append({title, text}); };
        QSignalSpy checked(&notice, &BackendStartupNotice::checked);
        endpoint.setState(BackendState::ready());
        if (!checked.wait(10000))
            return failed;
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
        QTest::newRow("one setting not read")
            << QJsonObject{{"preferences_damaged", QJsonObject{{"partly_read", true}, {"not_read", QJsonArray{QJsonArray{"theme"}}},
                                                               {"kept_aside_as", "app_prefs.json.unreadable-9"}}}}
            << settings + QStringLiteral(" What could be read of it is in use. This setting could not be read and is "
                                         "back to its default: theme.") + kept;
        const QJsonArray inPlainWords{QJsonArray{"theme"}, QJsonArray{"_config_kanban", "columns"},
                                      QJsonArray{"assistant_name"}, QJsonArray{"_config_sound_enabled"},
                                      QJsonArray{"theme"}, QJsonArray{"  "}, "theme", QJsonArray{3}};
        QTest::newRow("settings not read, in plain words")
            << QJsonObject{{"preferences_damaged", QJsonObject{{"partly_read", true}, {"not_read", inPlainWords}}}}
            << settings + QStringLiteral(" What could be read of it is in use. These settings could not be read and "
                                         "are back to their defaults: theme, kanban columns, assistant name, sound "
                                         "enabled.");
        QJsonArray many;
        for (const char* name : {"a", "b", "c", "d", "e", "f"})
            many.append(QJsonArray{name});
        many.prepend(QJsonArray{"an_unusually_long\nname_that_goes_on_and_on_past_forty"});
        QTest::newRow("many settings not read")
            << QJsonObject{{"preferences_damaged", QJsonObject{{"partly_read", true}, {"not_read", many}}}}
            << settings + QStringLiteral(" What could be read of it is in use. These settings could not be read and "
                                         "are back to their defaults: an unusually long name that goes on and\u2026, a, b, "
                                         "c and 3 more.");
        QTest::newRow("names of a file none of which was read")
            << QJsonObject{{"preferences_damaged", QJsonObject{{"partly_read", false}, {"not_read", inPlainWords}}}}
            << QStringLiteral("The file that keeps Kavo's settings, ~/.kavo/app_prefs.json, was damaged and none of it "
                              "could be read, so Kavo uses its default settings.");
        QTest::newRow("names not a list")
            << QJsonObject{{"preferences_damaged", QJsonObject{{"partly_read", true}, {"not_read", "theme"}}}}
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
        QTest::newRow("settings") << QStringLiteral("app_prefs.json")
                                  << QByteArray("{\"theme\": \"d\xff" "ark\", \"assistant_name\": \"Ada\"}")
                                  << QStringLiteral("Settings could not all be read")
                                  << QStringLiteral("What could be read of it is in use. This setting could not be "
                                                    "read and is back to its default: theme. The file as it was is "
                                                    "kept as ~/.kavo/app_prefs.json.unreadable-");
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

    // The backend mends the file as it keeps the damaged one aside: its next launch says nothing.
    void aDamagedSettingsFileIsNotToldAgain()
    {
        QVERIFY(freshKavo(QStringLiteral("app_prefs.json"), QByteArray("{\"theme\": \"d\xff" "ark\"}")));
        QCOMPARE(noticesOfTheNextLaunch().size(), 1);
        QVERIFY(noticesOfTheNextLaunch().isEmpty());
        const QDir kavo(QDir::homePath() + QStringLiteral("/.kavo"));
        QCOMPARE(kavo.entryList({QStringLiteral("app_prefs.json.unreadable-*")}, QDir::Files).size(), 1);
    }

    void soundFilesSayNothing()
    {
        QVERIFY(noticesOfALaunch().isEmpty());
    }
};

KAVO_TEST(TestBackendStartupNotice)
#include "TestBackendStartupNotice.moc"
