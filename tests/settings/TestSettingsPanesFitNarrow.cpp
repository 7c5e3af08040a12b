#include "app/PreferencesPane.h"
#include "settings/PreferencesView.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// Each settings pane on a window as narrow as a laptop's with large text: its page scrolls up
// and down only, its rows wrapping to the width there is.
class TestSettingsPanesFitNarrow : public QObject
{
    Q_OBJECT
private slots:
    void noPaneScrollsSideways_data()
    {
        QTest::addColumn<int>("pane");
        for (const PreferencesPane& pane : PreferencesPane::allCases())
            QTest::newRow(qPrintable(pane.rawValue())) << int(pane.value());
    }
    void noPaneScrollsSideways()
    {
        QFETCH(int, pane);
        PreferencesView view(nullptr, nullptr, nullptr, PreferencesEnvironment{}, nullptr);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The window keeps to its screen: this one is 1600 pixels wide at twice the size.
        view.setMinimumSize(0, 0);
        view.resize(800, 470);
        view.setSelectedPane(PreferencesPane(PreferencesPane::Case(pane)));
        QCoreApplication::processEvents();
        QWidget* page = view.currentPaneView();
        QVERIFY(page);
        QStringList sideways;
        for (QScrollArea* area : view.findChildren<QScrollArea*>()) {
            if (area->isVisible() && area->horizontalScrollBar()->maximum() > 0)
                sideways << QStringLiteral("%1 wider by %2").arg(area->widget() ? area->widget()->metaObject()->className() : "?")
                                .arg(area->horizontalScrollBar()->maximum());
        }
        QVERIFY2(sideways.isEmpty(), qPrintable(sideways.join(QStringLiteral(", "))));
    }
};

KAVO_TEST(TestSettingsPanesFitNarrow)
#include "TestSettingsPanesFitNarrow.moc"
