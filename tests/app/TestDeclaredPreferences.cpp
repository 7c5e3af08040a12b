#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "support/StandinPreferences.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The fields a pane's state would hold, one per type.
struct DeclaredFields
{
    bool on = false;
    qint64 number = 0;
    double amount = 0;
    QString text;

    void add(DeclaredPreferences& preferences, const PreferenceDeclaration& declaration, const QString& type)
    {
        if (type == u"bool")
            preferences.add(declaration, on);
        else if (type == u"int")
            preferences.add(declaration, number);
        else if (type == u"double")
            preferences.add(declaration, amount);
        else
            preferences.add(declaration, text);
    }
    QJsonValue shown(const QString& type) const
    {
        if (type == u"bool")
            return on;
        if (type == u"int")
            return number;
        if (type == u"double")
            return amount;
        return text;
    }
};

// Bool or number, as some sections store their switches.
QJsonValue declaredBoolOrNumber(const QJsonValue& stored)
{
    if (stored.isDouble())
        return stored.toDouble() != 0.0;
    return stored.isBool() ? stored : QJsonValue(QJsonValue::Undefined);
}

} // namespace

// Declared preferences against the stand-in: what loading shows for each type and where it is
// stored, and leaves alone; each way of saving and writing a section; a refused save putting the
// stored value back with the declared text.
class TestDeclaredPreferences : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }
    void cleanupTestCase() { m_standin.stop(); }
    void cleanup() { m_standin.call("DELETE", QStringLiteral("/test/refuse")); }

    void loadShowsStoredOrDefault_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("defaultValue");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QJsonValue>("shown");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<bool>("numbersCount");
        const QJsonValue absent(QJsonValue::Undefined);
        const double none = std::nan("");
        QTest::newRow("bool stored on") << "bool" << "" << "load_a" << QJsonValue(false) << QJsonValue(true) << QJsonValue(true)
                                        << QStringList() << none << false;
        QTest::newRow("bool stored off, default on") << "bool" << "" << "load_b" << QJsonValue(true) << QJsonValue(false)
                                                     << QJsonValue(false) << QStringList() << none << false;
        QTest::newRow("bool absent, default on") << "bool" << "" << "load_c" << QJsonValue(true) << absent << QJsonValue(true)
                                                 << QStringList() << none << false;
        QTest::newRow("bool stored as a word") << "bool" << "" << "load_d" << QJsonValue(false) << QJsonValue("yes")
                                               << QJsonValue(true) << QStringList() << none << false;
        QTest::newRow("int stored") << "int" << "" << "load_e" << QJsonValue(168) << QJsonValue(5) << QJsonValue(5) << QStringList()
                                    << none << false;
        QTest::newRow("int absent") << "int" << "" << "load_f" << QJsonValue(168) << absent << QJsonValue(168) << QStringList() << none
                                    << false;
        QTest::newRow("int below minimum") << "int" << "" << "load_g" << QJsonValue(30) << QJsonValue(-3) << QJsonValue(1)
                                           << QStringList() << 1.0 << false;
        QTest::newRow("double stored") << "double" << "" << "load_h" << QJsonValue(2.0) << QJsonValue(2.5) << QJsonValue(2.5)
                                       << QStringList() << none << false;
        QTest::newRow("string stored") << "string" << "" << "load_i" << QJsonValue("") << QJsonValue("/models/a")
                                       << QJsonValue("/models/a") << QStringList() << none << false;
        QTest::newRow("string not text") << "string" << "" << "load_j" << QJsonValue("x") << QJsonValue(3) << QJsonValue("x")
                                         << QStringList() << none << false;
        QTest::newRow("choice known") << "string" << "" << "load_k" << QJsonValue("chromium") << QJsonValue("msedge")
                                      << QJsonValue("msedge") << QStringList{"chromium", "msedge"} << none << false;
        QTest::newRow("choice unknown") << "string" << "" << "load_l" << QJsonValue("chromium") << QJsonValue("firefox")
                                        << QJsonValue("chromium") << QStringList{"chromium", "msedge"} << none << false;
        QTest::newRow("section bool") << "bool" << "_config_declared_a" << "enabled" << QJsonValue(true) << QJsonValue(false)
                                      << QJsonValue(false) << QStringList() << none << false;
        QTest::newRow("section bool absent") << "bool" << "_config_declared_b" << "enabled" << QJsonValue(true) << absent
                                             << QJsonValue(true) << QStringList() << none << false;
        // In a section only a value of the type counts, unless the declaration reads more.
        QTest::newRow("section number strict") << "bool" << "_config_declared_c" << "enabled" << QJsonValue(false) << QJsonValue(1)
                                               << QJsonValue(false) << QStringList() << none << false;
        QTest::newRow("section number read") << "bool" << "_config_declared_d" << "enabled" << QJsonValue(false) << QJsonValue(1)
                                             << QJsonValue(true) << QStringList() << none << true;
        QTest::newRow("section text read") << "bool" << "_config_declared_e" << "enabled" << QJsonValue(false)
                                           << QJsonValue("true") << QJsonValue(false) << QStringList() << none << true;
    }

    void loadShowsStoredOrDefault()
    {
        QFETCH(QString, type);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QJsonValue, defaultValue);
        QFETCH(QJsonValue, stored);
        QFETCH(QJsonValue, shown);
        QFETCH(QStringList, choices);
        QFETCH(double, minimum);
        QFETCH(bool, numbersCount);
        const QString topKey = section.isEmpty() ? key : section;
        if (!stored.isUndefined()) {
            const QJsonValue written = section.isEmpty() ? stored : QJsonValue(QJsonObject{{key, stored}, {"other", 7}});
            QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{topKey, written}}), 200);
        }
        const QJsonValue before = m_standin.stored().value(topKey);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        PreferenceDeclaration declaration{key, defaultValue, QStringLiteral("Label")};
        declaration.section = section;
        declaration.choices = choices;
        if (!std::isnan(minimum))
            declaration.minimum = minimum;
        if (numbersCount)
            declaration.read = declaredBoolOrNumber;
        DeclaredFields fields;
        fields.add(preferences, declaration, type);
        QCOMPARE(fields.shown(type), defaultValue);
        const QString name = section.isEmpty() ? key : section + u'.' + key;
        QCOMPARE(preferences.label(name), QStringLiteral("Label"));
        QVERIFY(preferences.declaration(name) != nullptr);

        QSignalSpy changed(&preferences, &DeclaredPreferences::changed);
        preferences.load();
        QCOMPARE(fields.shown(type), shown);
        QCOMPARE(preferences.value(name), shown);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!preferences.isLoading());
        // Loading wrote nothing back.
        QCOMPARE(m_standin.stored().value(topKey), before);
    }

    void saveAsDeclared_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("before");
        QTest::addColumn<QJsonValue>("after");
        QTest::addColumn<bool>("awaited");
        QTest::addColumn<bool>("wholeSection");
        QTest::addColumn<QString>("refusalText");
        QTest::addColumn<int>("refusedWith");
        QTest::newRow("immediate") << "bool" << "" << "skills_curator_dry_run" << QJsonValue(false) << QJsonValue(true) << false
                                   << false << QString() << 0;
        QTest::newRow("immediate int") << "int" << "" << "skills_stale_after_days" << QJsonValue(30) << QJsonValue(45) << false << false
                                       << QString() << 0;
        QTest::newRow("immediate string") << "string" << "" << "playwright_browser" << QJsonValue("chromium") << QJsonValue("msedge")
                                          << false << false << QString() << 0;
        QTest::newRow("awaited, accepted") << "bool" << "" << "include_cli_tools" << QJsonValue(false) << QJsonValue(true) << true
                                           << false << QStringLiteral("Could not save.") << 0;
        QTest::newRow("awaited double") << "double" << "" << "declared_amount" << QJsonValue(1.5) << QJsonValue(2.5) << true << false
                                        << QString() << 0;
        // The stand-in turns this on only with the owner's proof, which this save lacks.
        QTest::newRow("awaited, refused, with text") << "bool" << "" << "allow_app_automation" << QJsonValue(false) << QJsonValue(true)
                                                     << true << false << QStringLiteral("Could not turn on app control.") << 403;
        QTest::newRow("awaited, refused, no text") << "bool" << "" << "declared_refused" << QJsonValue(false) << QJsonValue(true) << true
                                                   << false << QString() << 500;
        QTest::newRow("section key") << "bool" << "_config_consolidation" << "vault_noticing_enabled" << QJsonValue(true)
                                     << QJsonValue(false) << true << false << QString() << 0;
        QTest::newRow("section key refused") << "bool" << "_config_ledger_reflection" << "enabled" << QJsonValue(false)
                                             << QJsonValue(true) << true << false << QStringLiteral("Not saved.") << 500;
        QTest::newRow("whole section") << "bool" << "_config_text_evolution" << "enabled" << QJsonValue(true) << QJsonValue(false)
                                       << true << true << QString() << 0;
        QTest::newRow("whole section refused") << "bool" << "_config_declared_whole" << "enabled" << QJsonValue(true)
                                               << QJsonValue(false) << true << true << QString() << 500;
    }

    void saveAsDeclared()
    {
        QFETCH(QString, type);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QJsonValue, before);
        QFETCH(QJsonValue, after);
        QFETCH(bool, awaited);
        QFETCH(bool, wholeSection);
        QFETCH(QString, refusalText);
        QFETCH(int, refusedWith);
        const bool refused = refusedWith != 0;
        const QString topKey = section.isEmpty() ? key : section;
        const auto storedValue = [&]() {
            const QJsonValue top = m_standin.stored().value(topKey);
            return section.isEmpty() ? top : top.toObject().value(key);
        };
        const QJsonValue written = section.isEmpty() ? before : QJsonValue(QJsonObject{{key, before}, {"other", 7}});
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{topKey, written}}), 200);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        if (!section.isEmpty()) {
            // Changed behind the store's back: a whole-section write sends the store's copy again.
            QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{section, QJsonObject{{"other", 8}}}}), 200);
        }
        DeclaredPreferences preferences(&store);
        DeclaredFields fields;
        int accepted = 0;
        PreferenceDeclaration declaration{key,
                                          before,
                                          QStringLiteral("Label"),
                                          awaited ? PreferenceDeclaration::Saving::Awaited : PreferenceDeclaration::Saving::Immediate,
                                          refusalText,
                                          [&accepted] { ++accepted; }};
        declaration.section = section;
        if (wholeSection)
            declaration.sectionWrite = PreferenceDeclaration::SectionWrite::WholeSection;
        fields.add(preferences, declaration, type);
        preferences.load();
        QCOMPARE(fields.shown(type), before);
        const QString name = section.isEmpty() ? key : section + u'.' + key;

        if (refusedWith == 500)
            QCOMPARE(m_standin.call("POST", QStringLiteral("/test/refuse"), QJsonObject{{"method", "POST"}, {"path", "preferences"}}), 200);
        QSignalSpy changed(&preferences, &DeclaredPreferences::changed);
        QSignalSpy finished(&preferences, &DeclaredPreferences::saveFinished);
        if (refused)
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("saveAndWait HTTP %1 for /preferences").arg(refusedWith)));
        preferences.set(name, after);
        // Shown at once, before any answer.
        QCOMPARE(fields.shown(type), after);
        QCOMPARE(changed.count(), 1);
        if (!awaited) {
            QTRY_VERIFY_WITH_TIMEOUT(storedValue() == after, 20000);
            QCOMPARE(finished.count(), 0);
            QCOMPARE(accepted, 0);
            return;
        }
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().at(0).toString(), name);
        QCOMPARE(finished.first().at(1).toBool(), !refused);
        QCOMPARE(fields.shown(type), refused ? before : after);
        QCOMPARE(accepted, refused ? 0 : 1);
        QCOMPARE(preferences.refusal(name), refused ? refusalText : QString());
        QCOMPARE(changed.count(), refused ? 2 : 1);
        QCOMPARE(storedValue(), refused ? before : after);
        if (!section.isEmpty() && !refused)
            QCOMPARE(m_standin.stored().value(section).toObject().value("other").toInt(), wholeSection ? 7 : 8);
        if (refused) {
            // Changing it again clears the old refusal until the new answer.
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("saveAndWait HTTP %1 for /preferences").arg(refusedWith)));
            preferences.set(name, after);
            QVERIFY(preferences.refusal(name).isEmpty());
            QVERIFY(finished.wait(30000));
            QCOMPARE(preferences.refusal(name), refusalText);
            QCOMPARE(fields.shown(type), before);
        }
    }

    // The value shown already, an unknown key, or a number that converts to the shown whole
    // number saves nothing.
    void addReturnsTheNameControlsUse_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        for (const char* type : {"bool", "int", "double", "string"}) {
            QTest::addRow("%s top-level", type) << type << QString() << QString() << "handle_key";
            QTest::addRow("%s in a section", type) << type << "_config_handles" << QString() << "_config_handles.handle_key";
            QTest::addRow("%s named", type) << type << "_config_handles" << "shown_twice" << "shown_twice";
        }
    }

    void addReturnsTheNameControlsUse()
    {
        QFETCH(QString, type);
        QFETCH(QString, section);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        DeclaredPreferences preferences(nullptr);
        DeclaredFields fields;
        PreferenceDeclaration declaration{QStringLiteral("handle_key"), fields.shown(type), QStringLiteral("Handle")};
        declaration.section = section;
        declaration.name = name;
        QString handle;
        if (type == u"bool")
            handle = preferences.add(declaration, fields.on);
        else if (type == u"int")
            handle = preferences.add(declaration, fields.number);
        else if (type == u"double")
            handle = preferences.add(declaration, fields.amount);
        else
            handle = preferences.add(declaration, fields.text);
        QCOMPARE(handle, expected);
        QCOMPARE(preferences.label(handle), QStringLiteral("Handle"));
        // The bound field leads back to the same name; a field not bound to the set to none.
        if (type == u"bool")
            QCOMPARE(preferences.nameOf(fields.on), expected);
        else if (type == u"int")
            QCOMPARE(preferences.nameOf(fields.number), expected);
        else if (type == u"double")
            QCOMPARE(preferences.nameOf(fields.amount), expected);
        else
            QCOMPARE(preferences.nameOf(fields.text), expected);
        const DeclaredFields unbound;
        QCOMPARE(preferences.nameOf(unbound.on), QString());
    }

    void setIgnoresNoChange()
    {
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        DeclaredFields fields;
        preferences.add({QStringLiteral("declared_unchanged"), false, QStringLiteral("Label")}, fields.on);
        preferences.add({QStringLiteral("declared_whole"), 3, QStringLiteral("Count")}, fields.number);
        preferences.load();
        QSignalSpy changed(&preferences, &DeclaredPreferences::changed);
        preferences.set(QStringLiteral("declared_unchanged"), false);
        preferences.set(QStringLiteral("declared_whole"), 3.4);
        preferences.set(QStringLiteral("declared_unknown"), true);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!fields.on);
        QCOMPARE(fields.number, qint64(3));
        QTest::qWait(50);
        const QJsonObject stored = m_standin.stored();
        QVERIFY(!stored.contains(QStringLiteral("declared_unknown")));
        QVERIFY(!stored.contains(QStringLiteral("declared_unchanged")));
        QVERIFY(preferences.declaration(QStringLiteral("declared_unknown")) == nullptr);
        QVERIFY(preferences.value(QStringLiteral("declared_unknown")).isUndefined());
    }

    // A declaration that saves every value saves the one shown again, in its declared stored
    // form (here a double field kept as a whole number).
    void everyValueInItsStoredForm()
    {
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        DeclaredFields fields;
        PreferenceDeclaration declaration{QStringLiteral("declared_every"), 2048.0, QStringLiteral("Size")};
        declaration.savesEveryValue = true;
        declaration.write = [](const QJsonValue& shown) { return QJsonValue(qint64(std::trunc(shown.toDouble()))); };
        preferences.add(declaration, fields.amount);
        preferences.load();
        QSignalSpy changed(&preferences, &DeclaredPreferences::changed);
        preferences.set(QStringLiteral("declared_every"), 2048.0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(store.preferenceRawValue(QStringLiteral("declared_every"))->toVariant().typeId(), int(QMetaType::LongLong));
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.stored().value(QStringLiteral("declared_every")).toInt(), 2048, 20000);
        preferences.set(QStringLiteral("declared_every"), 4096.0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(fields.amount, 4096.0);
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.stored().value(QStringLiteral("declared_every")).toInt(), 4096, 20000);
    }
};

KAVO_TEST(TestDeclaredPreferences)
#include "TestDeclaredPreferences.moc"
