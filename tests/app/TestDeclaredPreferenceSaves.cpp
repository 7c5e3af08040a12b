#include "app/AwaitTask.h"
#include "app/DeclaredPreferences.h"
#include "app/PendingWrites.h"
#include "app/PreferencesViewModel.h"
#include "platform/AppClock.h"
#include "platform/UserDefaults.h"
#include "support/StandinPreferences.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kPairSection = QStringLiteral("_config_declared_pair");

// Two fields of a pane's state kept in one section, saved together.
struct PairFields
{
    bool on = false;
    qint64 count = 0;
};

PreferenceDeclaration pairDeclaration(const QString& section, const QString& key, const QJsonValue& defaultValue,
                                      PreferenceDeclaration::Saving saving)
{
    PreferenceDeclaration declaration{key, defaultValue, key, saving, QStringLiteral("Not saved: ") + key};
    declaration.section = section;
    return declaration;
}

} // namespace

// The declared forms of saves beyond one key: several keys in one save, list values, keys of
// the application's own settings, and saves carrying the owner's proof; against the stand-in.
class TestDeclaredPreferenceSaves : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    void refuseSaves()
    {
        const QJsonObject refusal{{"method", "POST"}, {"path", "preferences"}};
        QCOMPARE(m_standin.call("POST", QStringLiteral("/test/refuse"), refusal), 200);
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }
    void cleanupTestCase() { m_standin.stop(); }
    void cleanup() { m_standin.call("DELETE", QStringLiteral("/test/refuse")); }

    // A quit waiting for a save is woken by the save's end, not by a clock it would poll: with
    // a clock that never moves, the wait still ends once the backend has the save.
    void aQuitWaitsForASaveUntilItEnds()
    {
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        store.savePreferences(QJsonObject{{"_config_quit_wait", QJsonObject{{"on", true}}}});
        QVERIFY(PendingWrites::shared().isPending());
        ManualClock stopped;
        const std::optional<bool> flushed = awaitTask<bool>(
            [&](CancelToken token) { return PendingWrites::shared().flushAll(token, std::chrono::minutes(10), stopped); }, 20000);
        QCOMPARE(flushed, std::optional<bool>(true));
        QVERIFY(!PendingWrites::shared().isPending());
    }

    // Keys saved together go in one save, each in its stored form or as the pane makes them; a
    // refusal puts back only what changed, unless the declaration keeps the user's edit.
    void keysSavedTogether_data()
    {
        QTest::addColumn<QString>("saving");
        QTest::addColumn<bool>("shaped");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QJsonObject>("stored");
        // Each row in a section of its own.
        QTest::addColumn<QString>("section");
        const QJsonObject before{{"on", false}, {"count", 3}, {"other", 7}};
        const QJsonObject after{{"on", true}, {"count", 3}, {"other", 7}};
        QTest::newRow("immediate") << "immediate" << false << false << after << "_config_declared_pair_a";
        QTest::newRow("awaited") << "awaited" << false << false << after << "_config_declared_pair_b";
        QJsonObject shaped = after;
        shaped.insert("fixed", 360);
        QTest::newRow("shaped by the pane") << "awaited" << true << false << shaped << "_config_declared_pair_c";
        QTest::newRow("refused") << "awaited" << false << true << before << "_config_declared_pair_d";
        QTest::newRow("refused, edit kept") << "keeping" << false << true << before << "_config_declared_pair_e";
    }

    void keysSavedTogether()
    {
        QFETCH(QString, saving);
        QFETCH(bool, shaped);
        QFETCH(bool, refused);
        QFETCH(QJsonObject, stored);
        QFETCH(QString, section);
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"),
                      QJsonObject{{section, QJsonObject{{"on", false}, {"count", 3}, {"other", 7}}}}),
                 200);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        auto mode = PreferenceDeclaration::Saving::Immediate;
        if (saving == u"awaited")
            mode = PreferenceDeclaration::Saving::Awaited;
        else if (saving == u"keeping")
            mode = PreferenceDeclaration::Saving::AwaitedKeepingEdit;
        DeclaredPreferences preferences(&store);
        PairFields fields;
        preferences.add(pairDeclaration(section, QStringLiteral("on"), false, mode), fields.on);
        preferences.add(pairDeclaration(section, QStringLiteral("count"), 1, mode), fields.count);
        const QString on = section + QStringLiteral(".on");
        const QString count = section + QStringLiteral(".count");
        std::function<QJsonObject()> shape;
        if (shaped)
            shape = [&fields, section] {
                return QJsonObject{{section, QJsonObject{{"on", fields.on}, {"count", fields.count}, {"fixed", 360}}}};
            };
        preferences.saveTogether({on, count}, shape);
        preferences.load();
        QCOMPARE(fields.count, qint64(3));

        if (refused) {
            refuseSaves();
            QTest::ignoreMessage(QtCriticalMsg, "saveAndWait HTTP 500 for /preferences");
        }
        QSignalSpy saves(&store, &PreferencesViewModel::prefsChanged);
        QSignalSpy started(&preferences, &DeclaredPreferences::saveStarted);
        QSignalSpy finished(&preferences, &DeclaredPreferences::saveFinished);
        preferences.set(on, true);
        // One save holds both keys.
        QCOMPARE(saves.count(), 1);
        QCOMPARE(store.preferenceValue(section).value("count").toInt(), 3);
        if (saving == u"immediate") {
            QVERIFY(!preferences.isSaving(on));
            QTRY_COMPARE_WITH_TIMEOUT(m_standin.stored().value(section).toObject(), stored, 20000);
            QCOMPARE(finished.count(), 0);
            return;
        }
        QCOMPARE(started.count(), 1);
        QVERIFY(preferences.isSaving(on));
        QVERIFY(preferences.isSaving(count));
        QVERIFY(finished.wait(30000));
        QVERIFY(!preferences.isSaving(count));
        QCOMPARE(finished.first().at(0).toString(), on);
        QCOMPARE(m_standin.stored().value(section).toObject(), stored);
        QCOMPARE(fields.count, qint64(3));
        const bool putBack = refused && saving == u"awaited";
        QCOMPARE(fields.on, !putBack);
        QCOMPARE(preferences.refusal(on), refused ? QStringLiteral("Not saved: on") : QString());
        QVERIFY(preferences.refusal(count).isEmpty());
    }

    // Several changes at once are one save; a Save button saves what is shown, unchanged.
    void severalChangesAndSavingWhatIsShown()
    {
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        QString first;
        QString second;
        preferences.add({QStringLiteral("declared_first"), QStringLiteral("a"), QStringLiteral("First")}, first);
        preferences.add({QStringLiteral("declared_second"), QStringLiteral("a"), QStringLiteral("Second")}, second);
        preferences.load();
        QSignalSpy saves(&store, &PreferencesViewModel::prefsChanged);
        QSignalSpy changed(&preferences, &DeclaredPreferences::changed);
        preferences.set({{QStringLiteral("declared_first"), QStringLiteral("b")},
                         {QStringLiteral("declared_second"), QStringLiteral("c")}});
        QCOMPARE(saves.count(), 1);
        QCOMPARE(changed.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.stored().value("declared_second").toString(), QStringLiteral("c"), 20000);
        QCOMPARE(m_standin.stored().value("declared_first").toString(), QStringLiteral("b"));
        // Each value is saved, the one shown already too.
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{"declared_second", "elsewhere"}}), 200);
        preferences.set({{QStringLiteral("declared_first"), QStringLiteral("d")},
                         {QStringLiteral("declared_second"), QStringLiteral("c")}});
        QCOMPARE(saves.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.stored().value("declared_second").toString(), QStringLiteral("c"), 20000);
        QCOMPARE(changed.count(), 2);

        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{"declared_first", "elsewhere"}}), 200);
        preferences.saveShown(QStringLiteral("declared_first"));
        QCOMPARE(changed.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.stored().value("declared_first").toString(), QStringLiteral("d"), 20000);
    }

    // Two fields over one stored key under their own names, one read from the whole store.
    void fieldsUnderTheirOwnNames()
    {
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"),
                      QJsonObject{{kPairSection, QJsonObject{{"interval", 45}}}, {"declared_flag", true}}),
                 200);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        bool monitoring = false;
        qint64 interval = 0;
        QString summary;
        PreferenceDeclaration monitor{QStringLiteral("interval"), false, QStringLiteral("Monitor")};
        monitor.section = kPairSection;
        monitor.name = QStringLiteral("monitoring");
        monitor.read = [](const QJsonValue& stored) { return QJsonValue(stored.toInt() != 0); };
        preferences.add(monitor, monitoring);
        PreferenceDeclaration every{QStringLiteral("interval"), 60, QStringLiteral("Every")};
        every.section = kPairSection;
        preferences.add(every, interval);
        PreferenceDeclaration combined{QStringLiteral("declared_summary"), QString(), QStringLiteral("Summary")};
        combined.readStore = [](const PreferencesViewModel& stored) {
            const bool flag = stored.preferenceBool(QStringLiteral("declared_flag"), false);
            return QJsonValue(flag ? QStringLiteral("flagged") : QStringLiteral("plain"));
        };
        preferences.add(combined, summary);
        preferences.load();
        QVERIFY(monitoring);
        QCOMPARE(interval, qint64(45));
        QCOMPARE(summary, QStringLiteral("flagged"));
        QCOMPARE(preferences.label(QStringLiteral("monitoring")), QStringLiteral("Monitor"));
        QCOMPARE(preferences.value(QStringLiteral("_config_declared_pair.interval")), QJsonValue(45));
    }

    // A switch the pane saves its own way: its save runs once per change, with the field
    // already showing it, in place of the set's write; the same value again or a load runs none.
    void savedByThePane_data()
    {
        QTest::addColumn<int>("saving");
        QTest::newRow("immediate") << int(PreferenceDeclaration::Saving::Immediate);
        QTest::newRow("awaited") << int(PreferenceDeclaration::Saving::Awaited);
    }
    void savedByThePane()
    {
        QFETCH(int, saving);
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{"declared_by_pane", false}}), 200);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        bool on = false;
        QList<bool> saves;
        PreferenceDeclaration declaration{QStringLiteral("declared_by_pane"), true, QStringLiteral("By the pane"),
                                          PreferenceDeclaration::Saving(saving)};
        declaration.savedBy = [&] { saves.append(on); };
        const QString name = preferences.add(declaration, on);
        preferences.load();
        QVERIFY(!on);
        QSignalSpy started(&preferences, &DeclaredPreferences::saveStarted);
        preferences.set(name, true);
        QCOMPARE(saves, QList<bool>{true});
        preferences.set(name, true);
        preferences.load();
        QCOMPARE(saves, QList<bool>{true});
        QCOMPARE(started.count(), 0);
        // No write: the store's mirror (which a save changes at once) and the backend keep false.
        QVERIFY(!store.preferenceBool(QStringLiteral("declared_by_pane"), true));
        QCOMPARE(m_standin.stored().value("declared_by_pane"), QJsonValue(false));
    }

    void listValues_data()
    {
        QTest::addColumn<bool>("strings");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QJsonValue>("shown");
        QTest::addColumn<QJsonValue>("edited");
        const QJsonValue fallback = QJsonArray{"default"};
        QTest::newRow("strings") << true << "" << QJsonValue(QJsonArray{"a", "b"}) << QJsonValue(QJsonArray{"a", "b"})
                                 << QJsonValue(QJsonArray{"b"});
        QTest::newRow("strings, one not text") << true << "" << QJsonValue(QJsonArray{"a", 3}) << fallback
                                               << QJsonValue(QJsonArray{});
        QTest::newRow("strings, not a list") << true << "" << QJsonValue("a") << fallback << QJsonValue(QJsonArray{"x"});
        QTest::newRow("strings in a section") << true << "_config_declared_lists" << QJsonValue(QJsonArray{"/home"})
                                              << QJsonValue(QJsonArray{"/home"}) << QJsonValue(QJsonArray{"/home", "/srv"});
        QTest::newRow("array of records") << false << "" << QJsonValue(QJsonArray{QJsonObject{{"start", "09:00"}}})
                                          << QJsonValue(QJsonArray{QJsonObject{{"start", "09:00"}}}) << QJsonValue(QJsonArray{});
        QTest::newRow("array, not a list") << false << "_config_declared_lists" << QJsonValue(7) << fallback
                                           << QJsonValue(QJsonArray{1, 2});
    }

    void listValues()
    {
        QFETCH(bool, strings);
        QFETCH(QString, section);
        QFETCH(QJsonValue, stored);
        QFETCH(QJsonValue, shown);
        QFETCH(QJsonValue, edited);
        QString key = QStringLiteral("declared_list_") + QString::fromLatin1(QTest::currentDataTag());
        key.replace(u' ', u'_').remove(u',');
        const QString topKey = section.isEmpty() ? key : section;
        const QJsonValue written = section.isEmpty() ? stored : QJsonValue(QJsonObject{{key, stored}});
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{topKey, written}}), 200);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        QStringList list;
        QJsonArray array;
        PreferenceDeclaration declaration{key, QJsonArray{"default"}, QStringLiteral("List"),
                                          PreferenceDeclaration::Saving::Awaited};
        declaration.section = section;
        if (strings)
            preferences.add(declaration, list);
        else
            preferences.add(declaration, array);
        const QString name = section.isEmpty() ? key : section + u'.' + key;
        preferences.load();
        QCOMPARE(preferences.value(name), shown);
        if (strings)
            QCOMPARE(QJsonArray::fromStringList(list), shown.toArray());

        QSignalSpy finished(&preferences, &DeclaredPreferences::saveFinished);
        preferences.set(name, edited);
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.first().at(1).toBool());
        const QJsonValue top = m_standin.stored().value(topKey);
        QCOMPARE(section.isEmpty() ? top : top.toObject().value(key), edited);
    }

    // Keys of the application's own settings are read when added, saved there at once, and
    // never sent to the backend.
    void userDefaultsKeys_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("kept");
        QTest::addColumn<QJsonValue>("defaultValue");
        QTest::addColumn<QJsonValue>("shown");
        QTest::addColumn<QJsonValue>("edited");
        QTest::addColumn<bool>("raw");
        QTest::newRow("bool kept") << "bool" << QVariant(true) << QJsonValue(false) << QJsonValue(true) << QJsonValue(false) << false;
        QTest::newRow("bool absent") << "bool" << QVariant() << QJsonValue(true) << QJsonValue(true) << QJsonValue(false) << false;
        QTest::newRow("string kept") << "string" << QVariant("never") << QJsonValue("always") << QJsonValue("never")
                                     << QJsonValue("chatOnly") << false;
        QTest::newRow("string read as it is") << "string" << QVariant("sometimes") << QJsonValue("always")
                                              << QJsonValue("sometimes") << QJsonValue("never") << true;
        QTest::newRow("int kept") << "int" << QVariant(qint64(42)) << QJsonValue(7) << QJsonValue(42) << QJsonValue(43) << false;
    }

    void userDefaultsKeys()
    {
        QFETCH(QString, type);
        QFETCH(QVariant, kept);
        QFETCH(QJsonValue, defaultValue);
        QFETCH(QJsonValue, shown);
        QFETCH(QJsonValue, edited);
        QFETCH(bool, raw);
        const QString key = QStringLiteral("kavo_declared_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        UserDefaults& defaults = UserDefaults::standard();
        if (kept.isValid())
            defaults.setValue(key, kept);
        else
            defaults.remove(key);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        bool on = false;
        qint64 number = 0;
        QString text;
        PreferenceDeclaration declaration{key, defaultValue, QStringLiteral("Local")};
        declaration.storage = PreferenceDeclaration::Storage::UserDefaults;
        if (type == u"string" && !raw)
            declaration.choices = QStringList{"always", "never", "chatOnly"};
        if (type == u"bool")
            preferences.add(declaration, on);
        else if (type == u"int")
            preferences.add(declaration, number);
        else
            preferences.add(declaration, text);
        // Shown before any load.
        QCOMPARE(preferences.value(key), shown);
        preferences.load();
        QCOMPARE(preferences.value(key), shown);

        QSignalSpy saves(&store, &PreferencesViewModel::prefsChanged);
        QSignalSpy changed(&preferences, &DeclaredPreferences::changed);
        preferences.set(key, edited);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QJsonValue::fromVariant(defaults.value(key)), edited);
        QCOMPARE(saves.count(), 0);
        QTest::qWait(50);
        QVERIFY(!m_standin.stored().contains(key));
        // Without a store too.
        DeclaredPreferences alone(nullptr);
        QString aloneText;
        bool aloneOn = false;
        qint64 aloneNumber = 0;
        if (type == u"bool")
            alone.add(declaration, aloneOn);
        else if (type == u"int")
            alone.add(declaration, aloneNumber);
        else
            alone.add(declaration, aloneText);
        QCOMPARE(alone.value(key), edited);
    }

    // A key kept in settings of the pane's own is read and written there, never in the standard
    // ones.
    void ownUserDefaults()
    {
        const QString key = QStringLiteral("kavo_declared_own_settings");
        UserDefaults::standard().remove(key);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        UserDefaults own(dir.filePath(QStringLiteral("defaults.json")));
        own.setValue(key, false);
        DeclaredPreferences preferences(nullptr);
        PreferenceDeclaration declaration{key, true, QStringLiteral("Own")};
        declaration.storage = PreferenceDeclaration::Storage::UserDefaults;
        declaration.defaults = &own;
        const QString name = preferences.add(declaration);
        QCOMPARE(preferences.value(name), QJsonValue(false));
        preferences.set(name, true);
        QCOMPARE(own.value(key), QVariant(true));
        QVERIFY(!UserDefaults::standard().contains(key));
        own.setValue(key, false);
        preferences.load();
        QCOMPARE(preferences.value(name), QJsonValue(false));
    }

    // A change the owner confirmed carries the owner's proof, which the stand-in asks of turning
    // app control on.
    void ownerConfirmedSaves_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("without the proof") << false;
        QTest::newRow("confirmed by the owner") << true;
    }

    void ownerConfirmedSaves()
    {
        QFETCH(bool, confirmed);
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{"allow_app_automation", false}}), 200);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        bool on = false;
        preferences.add({QStringLiteral("allow_app_automation"), false, QStringLiteral("App control"),
                         PreferenceDeclaration::Saving::Awaited, QStringLiteral("Could not turn on app control.")},
                        on);
        preferences.load();
        QSignalSpy finished(&preferences, &DeclaredPreferences::saveFinished);
        if (confirmed) {
            preferences.setOwnerConfirmed(QStringLiteral("allow_app_automation"), true);
        } else {
            QTest::ignoreMessage(QtCriticalMsg, "saveAndWait HTTP 403 for /preferences");
            preferences.set(QStringLiteral("allow_app_automation"), true);
        }
        QVERIFY(on);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().at(1).toBool(), confirmed);
        QCOMPARE(on, confirmed);
        QCOMPARE(m_standin.stored().value("allow_app_automation").toBool(), confirmed);
        QCOMPARE(preferences.refusal(QStringLiteral("allow_app_automation")),
                 confirmed ? QString() : QStringLiteral("Could not turn on app control."));
        m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{"allow_app_automation", false}});
    }
};

KAVO_TEST(TestDeclaredPreferenceSaves)
#include "TestDeclaredPreferenceSaves.moc"
