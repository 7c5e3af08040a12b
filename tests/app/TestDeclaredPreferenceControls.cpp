#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "support/StandinPreferences.h"
#include "support/TestRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

namespace {

// The fields a pane's state would hold, one per type of control.
struct ControlFields
{
    bool on = false;
    qint64 number = 0;
    double amount = 0;
    QString text;
};

const QStringList kControlChoices{"off", "low", "high"};

// Declares `key` in `preferences` bound to the field `control` shows, and makes the control.
QWidget* makeDeclaredControl(const QString& control, DeclaredPreferences& preferences, ControlFields& fields,
                             PreferenceDeclaration declaration, QWidget* parent)
{
    const QString key = declaration.key;
    const DeclaredControlOptions options{.objectName = control, .minimum = 0, .maximum = 100, .step = 1};
    if (control == u"check box") {
        preferences.add(declaration, fields.on);
        return declaredCheckBox(&preferences, key, parent, options);
    }
    if (control == u"spin box") {
        preferences.add(declaration, fields.number);
        return declaredSpinBox(&preferences, key, parent, options);
    }
    if (control == u"double spin box") {
        preferences.add(declaration, fields.amount);
        DeclaredControlOptions halves = options;
        halves.step = 0.5;
        return declaredDoubleSpinBox(&preferences, key, parent, halves);
    }
    if (control == u"slider") {
        preferences.add(declaration, fields.number);
        return declaredSlider(&preferences, key, parent, options);
    }
    if (control == u"combo box") {
        declaration.choices = kControlChoices;
        preferences.add(declaration, fields.text);
        DeclaredControlOptions labelled = options;
        labelled.choiceLabels = QStringList{"Off", "Low"};
        return declaredComboBox(&preferences, key, parent, labelled);
    }
    preferences.add(declaration, fields.text);
    return declaredLineEdit(&preferences, key, parent, options);
}

// Makes the control in one call with its declaration, the set keeping its field.
QWidget* makeControlWithItsDeclaration(const QString& control, DeclaredPreferences& preferences,
                                       PreferenceDeclaration declaration, QWidget* parent)
{
    DeclaredControlOptions options{.objectName = control, .minimum = 0, .maximum = 100, .step = 1};
    if (control == u"check box")
        return declaredCheckBox(&preferences, declaration, parent, options);
    if (control == u"spin box")
        return declaredSpinBox(&preferences, declaration, parent, options);
    if (control == u"double spin box") {
        options.step = 0.5;
        return declaredDoubleSpinBox(&preferences, declaration, parent, options);
    }
    if (control == u"slider")
        return declaredSlider(&preferences, declaration, parent, options);
    if (control == u"combo box") {
        declaration.choices = kControlChoices;
        options.choiceLabels = QStringList{"Off", "Low"};
        return declaredComboBox(&preferences, declaration, parent, options);
    }
    return declaredLineEdit(&preferences, declaration, parent, options);
}

// What the control shows, as the field's type.
QJsonValue shownByControl(QWidget* control)
{
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->isChecked();
    if (auto* stepper = qobject_cast<QSpinBox*>(control))
        return qint64(stepper->value());
    if (auto* stepper = qobject_cast<QDoubleSpinBox*>(control))
        return stepper->value();
    if (auto* slider = qobject_cast<QSlider*>(control))
        return qint64(slider->value());
    if (auto* picker = qobject_cast<QComboBox*>(control))
        return picker->currentData().toString();
    return qobject_cast<QLineEdit*>(control)->text();
}

// The user's edit, as a person makes it: a click, a step, a key.
void editControl(QWidget* control, const QString& typed)
{
    if (auto* box = qobject_cast<QCheckBox*>(control))
        box->click();
    else if (auto* stepper = qobject_cast<QAbstractSpinBox*>(control))
        stepper->stepUp();
    else if (auto* slider = qobject_cast<QSlider*>(control))
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (auto* picker = qobject_cast<QComboBox*>(control))
        QTest::keyClick(picker, Qt::Key_Down);
    else if (auto* field = qobject_cast<QLineEdit*>(control)) {
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
    }
}

} // namespace

// Each declared control against the stand-in: it shows the stored value once loaded without
// saving anything, sends the user's edit as declared, and shows the stored value again when an
// awaited save is refused.
class TestDeclaredPreferenceControls : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    QJsonValue storedValue(const QString& key) { return m_standin.stored().value(key); }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }
    void cleanupTestCase() { m_standin.stop(); }
    void cleanup() { m_standin.call("DELETE", QStringLiteral("/test/refuse")); }

    void controlShowsLoadsAndSendsEdits_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QJsonValue>("defaultValue");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("edited");
        QTest::addColumn<QString>("saving");
        struct Row
        {
            const char* control;
            QJsonValue defaultValue;
            QJsonValue stored;
            QString typed;
            QJsonValue edited;
        };
        const QList<Row> rows{{"check box", false, true, {}, false},
                              {"spin box", 5, 12, {}, 13},
                              {"double spin box", 1.0, 2.5, {}, 3.0},
                              {"slider", 10, 40, {}, 41},
                              {"combo box", "off", "low", {}, "high"},
                              {"line edit", "", "alpha", "beta", "beta"}};
        // "kept": made with its declaration in one call, the set keeping the field.
        for (const char* saving : {"immediate", "awaited", "refused", "kept"})
            for (const Row& row : rows)
                QTest::addRow("%s, %s", row.control, saving)
                    << QString::fromLatin1(row.control) << row.defaultValue << row.stored << row.typed << row.edited << saving;
    }

    void controlShowsLoadsAndSendsEdits()
    {
        QFETCH(QString, control);
        QFETCH(QJsonValue, defaultValue);
        QFETCH(QJsonValue, stored);
        QFETCH(QString, typed);
        QFETCH(QJsonValue, edited);
        QFETCH(QString, saving);
        const bool refused = saving == u"refused";
        const bool awaited = saving == u"awaited" || refused;
        QString key = QStringLiteral("declared_control_") + control + u'_' + saving;
        key.replace(u' ', u'_');
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{key, stored}}), 200);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        ControlFields fields;
        QWidget pane;
        PreferenceDeclaration declaration{key, defaultValue, QStringLiteral("Declared control")};
        if (awaited)
            declaration.saving = PreferenceDeclaration::Saving::Awaited;
        QWidget* shown = saving == u"kept" ? makeControlWithItsDeclaration(control, preferences, declaration, &pane)
                                            : makeDeclaredControl(control, preferences, fields, declaration, &pane);
        QCOMPARE(shown->objectName(), control);
        QCOMPARE(shownByControl(shown), defaultValue);

        QSignalSpy stores(&store, &PreferencesViewModel::prefsChanged);
        QSignalSpy finished(&preferences, &DeclaredPreferences::saveFinished);
        preferences.load();
        QCOMPARE(shownByControl(shown), stored);
        QTest::qWait(50);
        QCOMPARE(stores.count(), 0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(storedValue(key), stored);

        if (refused) {
            QCOMPARE(m_standin.call("POST", QStringLiteral("/test/refuse"), QJsonObject{{"method", "POST"}, {"path", "preferences"}}), 200);
            QTest::ignoreMessage(QtCriticalMsg, "saveAndWait HTTP 500 for /preferences");
        }
        editControl(shown, typed);
        QCOMPARE(preferences.value(key), edited);
        QCOMPARE(shownByControl(shown), edited);
        if (!awaited) {
            QTRY_COMPARE_WITH_TIMEOUT(storedValue(key), edited, 20000);
            QCOMPARE(finished.count(), 0);
            return;
        }
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), !refused);
        QCOMPARE(shownByControl(shown), refused ? stored : edited);
        QCOMPARE(storedValue(key), refused ? stored : edited);
    }

    // Each control keeps its declaration's label, shown or not, for what reads a pane's labels
    // (the settings search); a widget made otherwise has none.
    void everyControlKeepsItsLabel()
    {
        PreferencesViewModel store;
        DeclaredPreferences preferences(&store);
        QWidget pane;
        const QList<std::pair<QString, QJsonValue>> controls{{"check box", false},  {"spin box", 1},
                                                             {"double spin box", 1.0}, {"slider", 1},
                                                             {"combo box", "off"},  {"line edit", ""}};
        // A field each: a field is bound once.
        std::array<ControlFields, 6> fields;
        std::size_t next = 0;
        for (const auto& [control, defaultValue] : controls) {
            QString key = QStringLiteral("declared_label_") + control;
            key.replace(u' ', u'_');
            const QWidget* shown = makeDeclaredControl(control, preferences, fields.at(next++),
                                                       {key, defaultValue, QStringLiteral("Label of ") + control}, &pane);
            QCOMPARE(declaredControlLabel(shown), QStringLiteral("Label of ") + control);
        }
        QCOMPARE(declaredControlLabel(&pane), QString());
    }

    // Labels, choices and ranges come from the declaration and the options.
    void controlsAreMadeAsDeclared()
    {
        PreferencesViewModel store;
        DeclaredPreferences preferences(&store);
        ControlFields fields;
        QWidget pane;
        PreferenceDeclaration choice{QStringLiteral("declared_made_choice"), QStringLiteral("low"), QStringLiteral("Effort")};
        choice.choices = kControlChoices;
        preferences.add(choice, fields.text);
        PreferenceDeclaration count{QStringLiteral("declared_made_count"), 3, QStringLiteral("Count")};
        count.minimum = 1;
        preferences.add(count, fields.number);
        preferences.add({QStringLiteral("declared_made_on"), true, QStringLiteral("Keep it on")}, fields.on);

        QCheckBox* box = declaredCheckBox(&preferences, QStringLiteral("declared_made_on"), &pane);
        QCOMPARE(box->text(), QStringLiteral("Keep it on"));
        QVERIFY(box->isChecked());
        QComboBox* picker = declaredComboBox(&preferences, QStringLiteral("declared_made_choice"), &pane,
                                             {.choiceLabels = {"Off", "Low"}});
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->itemText(0), QStringLiteral("Off"));
        QCOMPARE(picker->itemText(2), QStringLiteral("high"));
        QCOMPARE(picker->currentIndex(), 1);
        QSpinBox* stepper = declaredSpinBox(&preferences, QStringLiteral("declared_made_count"), &pane,
                                            {.maximum = 50, .step = 5, .prefix = "Cap: ", .suffix = " min"});
        QCOMPARE(stepper->minimum(), 1);
        QCOMPARE(stepper->maximum(), 50);
        QCOMPARE(stepper->singleStep(), 5);
        QCOMPARE(stepper->text(), QStringLiteral("Cap: 3 min"));
        QVERIFY(!stepper->keyboardTracking());
    }

    // A control told to wait stays disabled until the set has loaded a loaded store; an edit
    // the options take goes there instead of the set.
    void waitsForTheStoreAndHandsEditsOn()
    {
        PreferencesViewModel store;
        DeclaredPreferences preferences(&store);
        ControlFields fields;
        QWidget pane;
        const QString key = QStringLiteral("declared_waiting");
        preferences.add({key, false, QStringLiteral("Waiting")}, fields.on);
        QList<QJsonValue> handed;
        QCheckBox* box = declaredCheckBox(&preferences, key, &pane,
                                          {.disabledUntilLoaded = true,
                                           .edited = [&handed](const QJsonValue& value) { handed.append(value); }});
        QVERIFY(!box->isEnabled());
        preferences.load();
        QVERIFY(!box->isEnabled());
        QVERIFY(m_standin.load(store));
        preferences.load();
        QVERIFY(preferences.hasLoaded());
        QVERIFY(box->isEnabled());

        QSignalSpy stores(&store, &PreferencesViewModel::prefsChanged);
        box->click();
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first(), QJsonValue(true));
        QVERIFY(!fields.on);
        QCOMPARE(stores.count(), 0);
        // What the set holds wins over what the box was clicked to.
        preferences.load();
        QVERIFY(!box->isChecked());
    }

    // A control told so is disabled while its save is under way and while its condition fails;
    // after an edit it shows what the set holds, or the user's value while it is confirmed.
    void enabledAndShownAsTold()
    {
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        DeclaredPreferences preferences(&store);
        ControlFields fields;
        QWidget pane;
        const QString mode = QStringLiteral("declared_told_mode");
        PreferenceDeclaration picked{mode, QStringLiteral("off"), QStringLiteral("Mode"), PreferenceDeclaration::Saving::Awaited};
        picked.choices = kControlChoices;
        preferences.add(picked, fields.text);
        preferences.add({QStringLiteral("declared_told_on"), false, QStringLiteral("On")}, fields.on);
        preferences.load();
        QComboBox* picker = declaredComboBox(&preferences, mode, &pane, {.disabledWhileSaving = true});
        QCheckBox* box = declaredCheckBox(&preferences, QStringLiteral("declared_told_on"), &pane,
                                          {.enabledWhen = [&fields] { return fields.text != u"off"; }});
        QVERIFY(picker->isEnabled());
        QVERIFY(!box->isEnabled());
        QSignalSpy finished(&preferences, &DeclaredPreferences::saveFinished);
        QTest::keyClick(picker, Qt::Key_Down);
        QVERIFY(!picker->isEnabled());
        QVERIFY(box->isEnabled());
        QVERIFY(finished.wait(30000));
        QVERIFY(picker->isEnabled());

        // Kept shown while the edit waits; put back once the set loads again.
        QList<QJsonValue> asked;
        const auto ask = [&asked](const QJsonValue& value) { asked.append(value); };
        QCheckBox* kept = declaredCheckBox(&preferences, QStringLiteral("declared_told_on"), &pane,
                                           {.edited = ask, .keepsEditShown = true});
        QCheckBox* shown = declaredCheckBox(&preferences, QStringLiteral("declared_told_on"), &pane, {.edited = ask});
        kept->click();
        shown->click();
        QCOMPARE(asked.size(), 2);
        QVERIFY(kept->isChecked());
        QVERIFY(!shown->isChecked());
        preferences.load();
        QVERIFY(!kept->isChecked());
    }

    // A combo's own values keep a stored text outside them: no item is picked.
    void comboOfItsOwnValues()
    {
        PreferencesViewModel store;
        DeclaredPreferences preferences(&store);
        QString text = QStringLiteral("sometimes");
        preferences.add({QStringLiteral("declared_own_values"), QStringLiteral("sometimes"), QStringLiteral("When")}, text);
        QComboBox* picker = declaredComboBox(&preferences, QStringLiteral("declared_own_values"), nullptr,
                                             {.choiceLabels = {"Always", "Never"}, .choices = {"always", "never"}});
        const std::unique_ptr<QComboBox> owned(picker);
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->itemData(1).toString(), QStringLiteral("never"));
        QCOMPARE(picker->currentIndex(), -1);
    }
};

KAVO_TEST(TestDeclaredPreferenceControls)
#include "TestDeclaredPreferenceControls.moc"
