#include "app/PreferencesPane.h"
#include "settings/PreferencesView.h"
#include "settings/SegmentedPicker.h"
#include "support/AccessibilityEar.h"
#include "support/AccessibleControls.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace {

// What a screen reader meets wrongly on the settings window as it shows now.
QStringList settingsFaults(PreferencesView& view)
{
    QCoreApplication::processEvents(); // panes build some rows on the next turn
    return AccessibleControls::unnamedActionable(&view) + AccessibleControls::wrongRoles(&view)
        + AccessibleControls::namedBesideTheirLabel(&view) + AccessibleControls::sameNames(&view)
        + AccessibleControls::unnamedChoiceGroups(&view) + AccessibleControls::namedByPlaceholderOrValue(&view)
        + AccessibleControls::namedByDevelopersWords(&view);
}

} // namespace

// Every settings pane as a screen reader walks it: each control it can act on is named by the
// label beside it, told from its neighbours, heard by no word of the code (an icon's file name, an
// object name), and has the role it looks like it has (the window a
// window, a single choice a radio button in a named group, a link a link).
class TestSettingsPanesHeard : public QObject
{
    Q_OBJECT
private slots:
    void everyPaneIsNamedAndHeardAsItLooks_data()
    {
        QTest::addColumn<int>("pane");
        for (const PreferencesPane& pane : PreferencesPane::allCases())
            QTest::newRow(qPrintable(pane.rawValue())) << int(pane.value());
    }
    void everyPaneIsNamedAndHeardAsItLooks()
    {
        QFETCH(int, pane);
        // No screen reader listens while the window is made: one that starts later hears the same.
        PreferencesView view(nullptr, nullptr, nullptr, PreferencesEnvironment{}, nullptr);
        view.resize(920, 720);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setSelectedPane(PreferencesPane(PreferencesPane::Case(pane)));
        QStringList faults = settingsFaults(view);
        // A pane's own tabs (the models pane's engines, parameters and memory) show other controls.
        const QString paneName = PreferencesPane(PreferencesPane::Case(pane)).rawValue();
        if (QWidget* content = view.currentPaneView()) {
            auto* tabs = content->findChild<SegmentedPicker*>(QStringLiteral("LLMsTabPicker"));
            for (QAbstractButton* tab : tabs ? tabs->findChildren<QAbstractButton*>() : QList<QAbstractButton*>()) {
                tab->click();
                for (const QString& fault : settingsFaults(view))
                    if (!faults.contains(fault))
                        faults << fault;
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1: %2 faults:\n  %3")
                                                  .arg(paneName)
                                                  .arg(faults.size())
                                                  .arg(faults.join(QStringLiteral("\n  ")))));
    }

    // A combo box tells each change of its item under its name (the desktop's bridge sends a name
    // change with it): from the moment it is made, that name is its label, never the item it shows.
    void aComboBoxIsHeardByItsLabelFromTheStart_data() { everyPaneIsNamedAndHeardAsItLooks_data(); }
    void aComboBoxIsHeardByItsLabelFromTheStart()
    {
        QFETCH(int, pane);
        AccessibilityEar ear;
        PreferencesView view(nullptr, nullptr, nullptr, PreferencesEnvironment{}, nullptr);
        view.resize(920, 720);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setSelectedPane(PreferencesPane(PreferencesPane::Case(pane)));
        QCoreApplication::processEvents();
        QStringList faults;
        for (const AccessibilityEar::Heard& heard : ear.heard()) {
            auto* combo = qobject_cast<QComboBox*>(heard.object.data());
            if (!combo || combo->isEditable()
                || (heard.type != QAccessible::ValueChanged && heard.type != QAccessible::NameChanged))
                continue;
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(combo);
            const QString name = element ? element->text(QAccessible::Name) : QString();
            if (combo->findText(heard.name) >= 0 && heard.name != name)
                faults << QStringLiteral("'%1' heard as '%2'").arg(name, heard.name);
        }
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }
};

KAVO_TEST(TestSettingsPanesHeard)
#include "TestSettingsPanesHeard.moc"
