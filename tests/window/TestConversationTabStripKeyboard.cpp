#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/ConversationTabStrip.h"
#include "window/NewConversationButton.h"

#include <QScrollArea>
#include <QToolButton>

// The classic look's tab strip as a keyboard user meets it.
class TestConversationTabStripKeyboard : public QObject
{
    Q_OBJECT
private:
    struct StripHost
    {
        explicit StripHost(Qt::Orientation orientation)
        {
            strip = new ConversationTabStrip(orientation, new NewConversationButton([this] { ++presses; }), &host);
            strip->setTabs({{"t1", "Plans", true, false}, {"b1", "Idea", false, true}});
            host.addPart(strip);
        }
        TabWalkHost host{KavoLayout::Classic, QSize(640, 360)};
        ConversationTabStrip* strip = nullptr;
        int presses = 0;
    };

    static void addStripRows()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("orientation");
        for (const int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
            const QByteArray name = look == int(KavoAppearance::Dark) ? "dark" : "light";
            QTest::newRow(name + ", row") << look << int(Qt::Horizontal);
            QTest::newRow(name + ", column") << look << int(Qt::Vertical);
        }
    }

private slots:
    void onlyItsButtonsAreStopsAndEachIsMarked_data() { addStripRows(); }
    void onlyItsButtonsAreStopsAndEachIsMarked()
    {
        QFETCH(int, orientation);
        const RowAppearance appearance;
        StripHost strip{Qt::Orientation(orientation)};
        QVERIFY(strip.host.showActive());
        const QList<TabStop> stops = strip.host.stopsInside();
        QList<QWidget*> reached;
        for (const TabStop& stop : stops)
            reached << stop.widget.data();
        // The branch tab's close button and the new-conversation button; not the scroll area.
        const QList<QWidget*> buttons{strip.strip->items().at(1)->closeButton(), strip.strip->newConversationButton()};
        QCOMPARE(reached, buttons);
        QCOMPARE(unmarkedTabStops(stops), QStringList{});
        strip.strip->newConversationButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(strip.host.grab().save(shotPath(QStringLiteral("tab-strip-focus-%1-%2")
                                                     .arg(appearance.suffix(), orientation == Qt::Vertical ? "column" : "row"))));
    }

    void returnAndSpacePressTheNewConversationButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
        QTest::newRow("space") << int(Qt::Key_Space);
    }
    void returnAndSpacePressTheNewConversationButton()
    {
        QFETCH(int, key);
        StripHost strip{Qt::Horizontal};
        QVERIFY(strip.host.showActive());
        QWidget* button = strip.strip->newConversationButton();
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key(key));
        QTRY_COMPARE(strip.presses, 1);
    }

    void aClickLeavesTheFocusWhereItWas()
    {
        StripHost strip{Qt::Horizontal};
        QVERIFY(strip.host.showActive());
        strip.host.after->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(strip.strip->newConversationButton(), Qt::LeftButton);
        QCOMPARE(strip.presses, 1);
        QCOMPARE(QApplication::focusWidget(), strip.host.after);
    }
};

KAVO_TEST(TestConversationTabStripKeyboard)
#include "TestConversationTabStripKeyboard.moc"
