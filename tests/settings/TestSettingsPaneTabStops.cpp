#include "app/PreferencesViewModel.h"
#include "design/EffectiveAppearance.h"
#include "settings/GeneralAppearanceSection.h"
#include "settings/GeneralPrefsPane.h"
#include "settings/LLMsPrefsPane.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/LLMsStandinFixture.h"
#include "settings/SegmentedPicker.h"
#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <memory>

// The General and Models panes by keyboard: every control Tab stops on shows it has the focus,
// and the theme's choices move with the arrows as a group of radio buttons does.
class TestSettingsPaneTabStops : public QObject, protected LLMsStandinFixture
{
    Q_OBJECT
private:
    using PaneMaker = std::function<QWidget*(PreferencesViewModel*, QWidget*)>;

    // The pane between the host's two buttons, on a store loaded from the stand-in.
    struct PaneHost
    {
        PreferencesViewModel store;
        TabWalkHost host{KavoLayout::Modern, QSize(760, 900)};
        QWidget* pane = nullptr;
    };

    std::unique_ptr<PaneHost> showPane(const QString& which)
    {
        auto host = std::make_unique<PaneHost>();
        loadStore(host->store, m_endpoint.get());
        if (which == QLatin1String("general"))
            host->pane = new GeneralPrefsPane(&host->store, nullptr, PreferencesEnvironment{}, &host->host);
        else
            host->pane = new LLMsPrefsPane(&host->store, PreferencesEnvironment{}, &host->host);
        host->host.addPart(host->pane);
        if (!host->host.showActive())
            return nullptr;
        return host;
    }

private slots:
    void initTestCase() { QVERIFY2(startStandin(), standinError().constData()); }
    void cleanupTestCase() { stopStandin(); }

    void everyTabStopIsMarked_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<QString>("pane");
        for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
            const QByteArray name = look == int(KavoAppearance::Dark) ? "dark" : "light";
            QTest::newRow((name + "-general").constData()) << look << QStringLiteral("general");
            QTest::newRow((name + "-models").constData()) << look << QStringLiteral("models");
        }
    }
    void everyTabStopIsMarked()
    {
        QFETCH(QString, pane);
        const RowAppearance appearance;
        auto host = showPane(pane);
        QVERIFY(host);
        // The controls that write the backend wait for the store; walk once they are on.
        QList<TabStop> stops;
        QTRY_VERIFY_WITH_TIMEOUT(!(stops = host->host.stopsInside()).isEmpty(), 30000);
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
        // The page's scroll area draws no focus; where Tab scrolls the page, its grab changes
        // all the same, so it is looked for by its type.
        for (const TabStop& stop : stops)
            QVERIFY2(!qobject_cast<QScrollArea*>(stop.widget.data()), "the page's scroll area is a stop");
    }

    void themeChoicesMoveWithTheArrows()
    {
        auto host = showPane(QStringLiteral("general"));
        QVERIFY(host);
        auto* general = static_cast<GeneralPrefsPane*>(host->pane);
        SegmentedPicker* theme = general->appearance()->themePicker();
        QTRY_VERIFY_WITH_TIMEOUT(theme->isEnabled(), 30000);
        theme->setValue(QStringLiteral("light"));
        // Tab reaches the group.
        host->host.before->setFocus(Qt::TabFocusReason);
        for (int step = 0; step < 60 && !theme->isAncestorOf(QApplication::focusWidget()); ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(theme->isAncestorOf(QApplication::focusWidget()));
        theme->button(QStringLiteral("light"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), theme->button(QStringLiteral("dark")));
        QCOMPARE(theme->value(), QStringLiteral("dark"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(theme->value(), QStringLiteral("system"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), theme->button(QStringLiteral("light")));
        QCOMPARE(theme->value(), QStringLiteral("light"));
        EffectiveAppearance::shared().applyPreference(QStringLiteral("system"));
    }

    // Tab and Shift+Tab enter a picker on its chosen choice, as a group of radio buttons does,
    // and the next key leaves it: Space there keeps the choice.
    void tabEntersOnTheChosenChoice_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QString>("entered");
        for (bool backwards : {false, true}) {
            const QByteArray way = backwards ? "-shift-tab" : "-tab";
            QTest::newRow(("light" + way).constData()) << QStringLiteral("light") << backwards << QStringLiteral("light");
            QTest::newRow(("dark" + way).constData()) << QStringLiteral("dark") << backwards << QStringLiteral("dark");
            QTest::newRow(("system" + way).constData()) << QStringLiteral("system") << backwards << QStringLiteral("system");
            QTest::newRow(("none" + way).constData()) << QString() << backwards << QStringLiteral("light");
        }
    }
    void tabEntersOnTheChosenChoice()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, backwards);
        QFETCH(QString, entered);
        TabWalkHost host{KavoLayout::Modern};
        auto* picker = new SegmentedPicker({{QStringLiteral("light"), QStringLiteral("Light")},
                                            {QStringLiteral("dark"), QStringLiteral("Dark")},
                                            {QStringLiteral("system"), QStringLiteral("System")}},
                                           &host);
        host.addPart(picker);
        QVERIFY(host.showActive());
        // Chosen after the first walk, as a stored value arrives after the pane shows.
        host.before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host.before, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        picker->setValue(chosen);
        QWidget* from = backwards ? static_cast<QWidget*>(host.after) : host.before;
        QWidget* beyond = backwards ? static_cast<QWidget*>(host.before) : host.after;
        from->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        const Qt::Key key = backwards ? Qt::Key_Backtab : Qt::Key_Tab;
        QTest::keyClick(from, key, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), picker->button(entered));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(picker->value(), chosen.isEmpty() ? entered : chosen);
        QTest::keyClick(QApplication::focusWidget(), key, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), beyond);
    }

    // A segment that is not offered is no stop: Tab passes over it to the chosen one.
    void tabSkipsAChoiceNotOffered()
    {
        TabWalkHost host{KavoLayout::Modern};
        auto* picker = new SegmentedPicker({{QStringLiteral("ask"), QStringLiteral("Ask")},
                                            {QStringLiteral("notify"), QStringLiteral("Notify")},
                                            {QStringLiteral("allowed"), QStringLiteral("Allowed")}},
                                           &host);
        host.addPart(picker);
        picker->setOffered({QStringLiteral("notify"), QStringLiteral("allowed")});
        QVERIFY(host.showActive());
        host.before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host.before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), picker->button(QStringLiteral("notify")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), picker->button(QStringLiteral("notify")));
    }

    // The arrows keep the focus on the chosen choice, whose fill is the focus colour: its mark
    // shows inside it, not only as its edge.
    void chosenChoiceShowsItsFocusInside_data() { addAppearanceRows(); }
    void chosenChoiceShowsItsFocusInside()
    {
        const RowAppearance appearance;
        TabWalkHost host{KavoLayout::Modern};
        auto* picker = new SegmentedPicker({{QStringLiteral("light"), QStringLiteral("Light")},
                                            {QStringLiteral("dark"), QStringLiteral("Dark")},
                                            {QStringLiteral("system"), QStringLiteral("System")}},
                                           &host);
        host.addPart(picker);
        picker->setValue(QStringLiteral("dark"));
        QVERIFY(host.showActive());
        QAbstractButton* chosen = picker->button(QStringLiteral("dark"));
        chosen->setFocus(Qt::TabFocusReason);
        const QRect inside = chosen->rect().adjusted(2, 2, -2, -2);
        const QImage focused = chosen->grab(inside).toImage();
        host.before->setFocus(Qt::TabFocusReason);
        QVERIFY(chosen->grab(inside).toImage() != focused);
    }
};

KAVO_TEST(TestSettingsPaneTabStops)
#include "TestSettingsPaneTabStops.moc"
