#include "dashboard/DashboardCard.h"
#include "dashboard/DashboardTileView.h"
#include "dashboard/DashboardWeatherHeroCard.h"
#include "dashboard/VitalsGaugeCards.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

// A tile is a Tab stop a screen reader hears by its title and, as its description, what it shows
// as it takes the focus: its content, or why it shows none. A tile showing a control of its own
// leaves the stop to it and is heard as the group around it.
class TestDashboardReadableTile : public QObject
{
    Q_OBJECT

    using TileMaker = std::function<QWidget*(QWidget* parent)>;

    // A window showing a tile under a button the focus can start from.
    struct TileWindow
    {
        QWidget window;
        QPushButton* before = nullptr;
        QWidget* tile = nullptr;

        TileWindow(const TileMaker& make, QSize size)
        {
            auto* column = new QVBoxLayout(&window);
            before = new QPushButton(QStringLiteral("before"), &window);
            column->addWidget(before);
            tile = make(&window);
            column->addWidget(tile);
            window.resize(size);
            window.show();
        }
    };

    static QWidget* marketsWithContent(QWidget* parent)
    {
        auto* card = new DashboardCard(QStringLiteral("Markets"), parent);
        card->setContent(new QLabel(QStringLiteral("AAPL 314.19")));
        return card;
    }
    static QWidget* newsToRetry(QWidget* parent)
    {
        auto* card = new DashboardCard(QStringLiteral("News"), parent);
        card->setErrorMessage(QStringLiteral("Couldn’t reach the news feeds."));
        card->setRetryAction([] {});
        return card;
    }
    static QWidget* calendarAskingAccess(QWidget* parent)
    {
        auto* card = new DashboardCard(QStringLiteral("Calendar"), parent);
        card->setErrorMessage(QStringLiteral("Calendar access is needed."));
        card->setPermissionAction(QStringLiteral("Allow Calendar Access…"), [] {});
        return card;
    }
    static QWidget* weatherToRetry(QWidget* parent)
    {
        DashboardWeatherHeroCard::Inputs inputs;
        inputs.errorMessage = QStringLiteral("The forecast could not be loaded.");
        inputs.onRetry = [] {};
        return new DashboardWeatherHeroCard(inputs, parent);
    }
    static DashboardTilePayload payloadOf(const QByteArray& json)
    {
        const std::optional<DashboardTilePayload> payload = DashboardTilePayload::fromJson(QJsonDocument::fromJson(json).object());
        if (!payload)
            qFatal("unreadable payload %s", json.constData());
        return *payload;
    }
    static QWidget* weatherShowing(QWidget* parent)
    {
        DashboardWeatherHeroCard::Inputs inputs;
        inputs.payload = payloadOf(QByteArrayLiteral(
            R"({"kind":"weather","state":"ok","location":"Lisbon","temperature":21.4,"conditions":"Partly cloudy",)"
            R"("forecast":[{"date":"2027-01-02","label":"Today","high":22.2,"low":16.8,"precipitation_probability_max":20},)"
            R"({"date":"2027-01-03","label":"Sun","high":19,"low":15,"precipitation_probability_max":0}]})"));
        inputs.onRetry = [] {};
        inputs.onEditLocation = [] {};
        return new DashboardWeatherHeroCard(inputs, parent);
    }
    static QWidget* networkGauge(QWidget* parent)
    {
        return new NetworkVitalsGaugeCard(NetworkVitalsGaugeCard::Inputs{.downKbps = 120, .upKbps = 8}, parent);
    }
    static QWidget* computeGaugeOpeningProcesses(QWidget* parent)
    {
        return new ComputeVitalsGaugeCard(ComputeVitalsGaugeCard::Inputs{.cpuPercent = 12, .onTap = [] {}}, parent);
    }
    static QWidget* tileOf(const QByteArray& json, QWidget* parent)
    {
        DashboardViewModel::TileEntry entry;
        entry.manifest.slug = QStringLiteral("dash_tile");
        entry.manifest.title = QStringLiteral("Tile");
        entry.manifest.url = QStringLiteral("/x");
        entry.payload = payloadOf(json);
        entry.loadState.kind = DashboardViewModel::TileLoadState::Kind::Loaded;
        return new DashboardTileView(entry, [] {}, parent);
    }

private slots:
    // Tab from the button before a tile: onto the tile when it shows only text, else onto its
    // first control, with the tile heard as the group named by its title around it.
    void aTileShowingAControlLeavesTheStopToIt_data()
    {
        QTest::addColumn<TileMaker>("make");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("firstStop");
        QTest::newRow("text only") << TileMaker(marketsWithContent) << QStringLiteral("Markets") << QString();
        QTest::newRow("a Retry link") << TileMaker(newsToRetry) << QStringLiteral("News") << QStringLiteral("Retry");
        QTest::newRow("a permission button") << TileMaker(calendarAskingAccess) << QStringLiteral("Calendar")
                                             << QStringLiteral("Allow Calendar Access…");
        QTest::newRow("the weather's Retry") << TileMaker(weatherToRetry) << QStringLiteral("Weather") << QStringLiteral("Retry");
    }
    void aTileShowingAControlLeavesTheStopToIt()
    {
        QFETCH(TileMaker, make);
        QFETCH(QString, title);
        QFETCH(QString, firstStop);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("before"), &window);
        column->addWidget(before);
        QWidget* tile = make(&window);
        column->addWidget(tile);
        column->addWidget(new QPushButton(QStringLiteral("after"), &window));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(before->hasFocus());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* stop = QApplication::focusWidget();
        QVERIFY(stop);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tile);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), title);
        if (firstStop.isEmpty()) {
            QCOMPARE(stop, tile);
            QCOMPARE(element->role(), QAccessible::Section);
            return;
        }
        auto* control = qobject_cast<QPushButton*>(stop);
        QVERIFY2(control, stop->metaObject()->className());
        QCOMPARE(control->text(), firstStop);
        QVERIFY(tile->isAncestorOf(control));
        QVERIFY(!(tile->focusPolicy() & Qt::TabFocus));
        QCOMPARE(element->role(), QAccessible::Grouping);
        QVERIFY(!element->text(QAccessible::Description).isEmpty());
    }

    // A tile's borderless buttons are as large as the plain buttons of the same text and font
    // (the height of every other small button), so they can be hit and show the focus ring.
    void aTilesLinkButtonsHaveASmallButtonsSize_data()
    {
        QTest::addColumn<TileMaker>("make");
        QTest::newRow("Retry in the header") << TileMaker(newsToRetry);
        QTest::newRow("the weather's Retry") << TileMaker(weatherToRetry);
    }
    void aTilesLinkButtonsHaveASmallButtonsSize()
    {
        QFETCH(TileMaker, make);
        TileWindow shown(make, QSize(320, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QPushButton* retry = nullptr;
        for (QPushButton* button : shown.tile->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == QStringLiteral("Retry"))
                retry = button;
        }
        QVERIFY(retry);
        QPushButton plain(retry->text());
        plain.setFont(retry->font());
        const QSize least = plain.sizeHint();
        QTRY_VERIFY2(retry->height() >= least.height() && retry->width() >= least.width(),
                     qPrintable(QStringLiteral("%1×%2, a plain button %3×%4")
                                    .arg(retry->width()).arg(retry->height()).arg(least.width()).arg(least.height())));
    }

    // A reader walking the tiles hears what each shows before the focus ever came to it, as it
    // does for a tile that shows a control; a new payload is heard in place of the old one.
    void aTileIsDescribedBeforeItTakesTheFocus_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("heardNext");
        QTest::newRow("markets")
            << QByteArray(R"({"kind":"markets","state":"ok","rows":[{"id":"a","symbol":"AAPL","line":"314.19 -2.75%","trend":"down"}]})")
            << QByteArray(R"({"kind":"markets","state":"ok","rows":[{"id":"m","symbol":"MSFT","line":"20.97 +1.40%","trend":"up"}]})")
            << QStringLiteral("AAPL, 314.19 -2.75%, Down") << QStringLiteral("MSFT, 20.97 +1.40%, Up");
        QTest::newRow("markets without data")
            << QByteArray(R"({"kind":"markets","state":"ok","rows":[]})")
            << QByteArray(R"({"kind":"markets","state":"ok","rows":[{"id":"n","symbol":"NVDA","line":"185.34","trend":"flat"}]})")
            << QStringLiteral("No market data.") << QStringLiteral("NVDA, 185.34");
    }
    void aTileIsDescribedBeforeItTakesTheFocus()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, next);
        QFETCH(QString, heard);
        QFETCH(QString, heardNext);
        const auto entryOf = [](const QByteArray& json) {
            DashboardViewModel::TileEntry entry;
            entry.manifest.slug = QStringLiteral("dash_markets");
            entry.manifest.title = QStringLiteral("Markets");
            entry.manifest.url = QStringLiteral("/x");
            entry.payload = DashboardTilePayload::fromJson(QJsonDocument::fromJson(json).object());
            entry.loadState.kind = DashboardViewModel::TileLoadState::Kind::Loaded;
            return entry;
        };
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("before"), &window);
        column->addWidget(before);
        auto* tile = new DashboardTileView(entryOf(payload), [] {}, &window);
        column->addWidget(tile);
        window.resize(480, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        before->setFocus();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tile->card());
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Markets"));
        QTRY_COMPARE(element->text(QAccessible::Description), heard);
        QVERIFY(!tile->card()->hasFocus());
        tile->setEntry(entryOf(next));
        QTRY_COMPARE(element->text(QAccessible::Description), heardNext);
    }

    void aTileIsHeardByItsTitleAndWhatItShows_data()
    {
        QTest::addColumn<QStringList>("content");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("heard");
        QTest::newRow("its content") << QStringList{QStringLiteral("AAPL"), QStringLiteral("314.19"), QStringLiteral("-2.75%")}
                                     << QString() << QStringLiteral("AAPL, 314.19, -2.75%");
        QTest::newRow("rich text read plain") << QStringList{QStringLiteral("<b>Standup</b> at 09:30")} << QString()
                                              << QStringLiteral("Standup at 09:30");
        QTest::newRow("why it shows none") << QStringList() << QStringLiteral("Reminders access is needed.")
                                           << QStringLiteral("Reminders access is needed.");
    }
    void aTileIsHeardByItsTitleAndWhatItShows()
    {
        QFETCH(QStringList, content);
        QFETCH(QString, error);
        QFETCH(QString, heard);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QLabel(QStringLiteral("before"), &window);
        column->addWidget(before);
        auto* card = new DashboardCard(QStringLiteral("Markets"), &window);
        column->addWidget(card);
        if (!content.isEmpty()) {
            auto* body = new QWidget;
            auto* rows = new QVBoxLayout(body);
            for (const QString& text : content)
                rows->addWidget(new QLabel(text, body));
            card->setContent(body);
        }
        if (!error.isEmpty())
            card->setErrorMessage(error);
        AccessibilityEar ear;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QVERIFY(card->focusPolicy() & Qt::TabFocus);
        card->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(card->hasFocus());
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::Section);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Markets"));
        QCOMPARE(element->text(QAccessible::Description), heard);
        QVERIFY(!ear.ofType(QAccessible::Focus).isEmpty());
        QCOMPARE(ear.ofType(QAccessible::Focus).last().object.data(), card);
    }

    // A tile that takes the keys is heard as what it does: a gauge that opens the top processes
    // as a button, a tile that is only read as a section, never as a plain label.
    void aTileThatTakesTheKeysHasTheRoleOfWhatItDoes_data()
    {
        QTest::addColumn<TileMaker>("make");
        QTest::addColumn<int>("role");
        QTest::newRow("network") << TileMaker(networkGauge) << int(QAccessible::Section);
        QTest::newRow("weather") << TileMaker(weatherShowing) << int(QAccessible::Section);
        QTest::newRow("markets") << TileMaker(marketsWithContent) << int(QAccessible::Section);
        QTest::newRow("compute, opening the processes") << TileMaker(computeGaugeOpeningProcesses)
                                                         << int(QAccessible::Button);
    }
    void aTileThatTakesTheKeysHasTheRoleOfWhatItDoes()
    {
        QFETCH(TileMaker, make);
        QFETCH(int, role);
        TileWindow shown(make, QSize(520, 360));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(shown.tile->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown.tile);
        QVERIFY(element);
        QCOMPARE(int(element->role()), role);
    }

    // The message a tile shows is heard with the control that acts on it, as it takes the focus.
    void aTilesMessageIsHeardWithItsControl_data()
    {
        QTest::addColumn<TileMaker>("make");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("heard");
        QTest::newRow("calendar asking access")
            << TileMaker([](QWidget* parent) {
                   return tileOf(R"({"kind":"calendar","title":"Calendar","state":"needs_permission","message":"Calendar access is needed."})",
                                 parent);
               })
            << QStringLiteral("Allow Calendar Access…") << QStringLiteral("Calendar access is needed.");
        QTest::newRow("reminders asking access")
            << TileMaker([](QWidget* parent) {
                   return tileOf(R"({"kind":"reminders","title":"Reminders","state":"needs_permission","message":"Reminders access is needed."})",
                                 parent);
               })
            << QStringLiteral("Retry") << QStringLiteral("Reminders access is needed.");
        QTest::newRow("news unreachable")
            << TileMaker([](QWidget* parent) {
                   return tileOf(R"({"kind":"news","title":"News","state":"error","message":"Couldn’t reach the news feeds."})",
                                 parent);
               })
            << QStringLiteral("Retry") << QStringLiteral("Couldn’t reach the news feeds.");
        QTest::newRow("the weather's Retry") << TileMaker(weatherToRetry) << QStringLiteral("Retry")
                                             << QStringLiteral("Forecast, The forecast could not be loaded.");
    }
    void aTilesMessageIsHeardWithItsControl()
    {
        QFETCH(TileMaker, make);
        QFETCH(QString, control);
        QFETCH(QString, heard);
        AccessibilityEar ear;
        TileWindow shown(make, QSize(480, 260));
        shown.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        shown.before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(shown.before->hasFocus());
        ear.clear();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* stop = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QVERIFY(stop);
        QCOMPARE(stop->text(), control);
        QTRY_VERIFY(!ear.ofType(QAccessible::Focus).isEmpty());
        const AccessibilityEar::Heard focus = ear.ofType(QAccessible::Focus).last();
        QCOMPARE(focus.object.data(), stop);
        QCOMPARE(focus.description, heard);
    }

    // The weather is heard in words: what "NOW" and the forecast's figures under each day are.
    void theWeatherIsHeardInWords()
    {
        TileWindow shown(weatherShowing, QSize(620, 360));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown.tile);
        QVERIFY(element);
        QTRY_COMPARE(element->text(QAccessible::Description),
                     QStringLiteral("Lisbon, now, 21°, Partly cloudy, high 22°, low 17°, "
                                    "Today, high 22°, low 17°, 20% chance of precipitation, "
                                    "Sun, high 19°, low 15°, 0% chance of precipitation"));
    }
};

KAVO_TEST(TestDashboardReadableTile)
#include "TestDashboardReadableTile.moc"
