#include "app/PreferencesPane.h"
#include "settings/PreferencesView.h"
#include "settings/SegmentedPicker.h"
#include "support/AccessibleControls.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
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
};

KAVO_TEST(TestSettingsPanesHeard)
#include "TestSettingsPanesHeard.moc"
