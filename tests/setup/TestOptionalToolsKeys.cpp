#include "setup/OptionalToolsModel.h"
#include "setup/Screen2OptionalTools.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <memory>

namespace {

// The optional tools screen in a window, active, as a keyboard user meets it.
struct ToolsScreen
{
    ToolsScreen() : model(nullptr, nullptr), screen(&model)
    {
        screen.resize(760, 720);
        screen.show();
        screen.activateWindow();
    }

    OptionalToolsModel model;
    Screen2OptionalTools screen;
};

const QStringList kToolOrder{QStringLiteral("searxng"), QStringLiteral("kraken"), QStringLiteral("playwright"),
                             QStringLiteral("utility_model")};

} // namespace

// The tool cards by keyboard: Up and Down move between them as between the engine choice's
// cards, and Space toggles one without moving anything on the screen.
class TestOptionalToolsKeys : public QObject
{
    Q_OBJECT
private slots:
    void upAndDownMoveBetweenTheCards_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("down from the first") << kToolOrder[0] << int(Qt::Key_Down) << kToolOrder[1];
        QTest::newRow("down in the middle") << kToolOrder[1] << int(Qt::Key_Down) << kToolOrder[2];
        QTest::newRow("up from the last") << kToolOrder[3] << int(Qt::Key_Up) << kToolOrder[2];
        QTest::newRow("up at the top stays") << kToolOrder[0] << int(Qt::Key_Up) << kToolOrder[0];
        QTest::newRow("down at the bottom stays") << kToolOrder[3] << int(Qt::Key_Down) << kToolOrder[3];
    }
    void upAndDownMoveBetweenTheCards()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        ToolsScreen f;
        QVERIFY(QTest::qWaitForWindowActive(&f.screen));
        const QSet<QString> chosen = f.model.selected();
        f.screen.rowFor(from)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.screen.rowFor(from), Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), f.screen.rowFor(to));
        // Moving chooses nothing: each card is a toggle of its own.
        QCOMPARE(f.model.selected(), chosen);
    }

    // Heard as the check box it looks like, named by its title and described by what it shows
    // after it: the download's size, then what the tool does.
    void aCardIsHeardWithItsSize()
    {
        ToolsScreen f;
        QVERIFY(QTest::qWaitForWindowActive(&f.screen));
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(f.screen.rowFor(kToolOrder[0]));
        QVERIFY(card);
        QCOMPARE(card->role(), QAccessible::CheckBox);
        QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Local Search (SearXNG)"));
        const QString description = card->text(QAccessible::Description);
        QVERIFY2(description.startsWith(QStringLiteral("~500 MB")), qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("Private web search")), qPrintable(description));
    }

    void spaceKeepsTheCardsHeight_data()
    {
        QTest::addColumn<QString>("tool");
        for (const QString& tool : kToolOrder)
            QTest::newRow(qPrintable(tool)) << tool;
    }
    void spaceKeepsTheCardsHeight()
    {
        QFETCH(QString, tool);
        ToolsScreen f;
        QVERIFY(QTest::qWaitForWindowActive(&f.screen));
        f.screen.rowFor(tool)->setFocus(Qt::TabFocusReason);
        const auto place = [&f, &tool] {
            QWidget* row = f.screen.rowFor(tool);
            return QRect(row->mapTo(&f.screen, QPoint(0, 0)), row->size());
        };
        const QRect before = place();
        const int hinted = f.screen.rowFor(tool)->sizeHint().height();
        const bool wasSelected = f.model.selected().contains(tool);
        for (bool selected : {!wasSelected, wasSelected}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTRY_COMPARE(f.screen.rowFor(tool)->property("selected").toBool(), selected);
            // The keys stay on the card, drawn anew with its new state, at the same place.
            QTRY_COMPARE(QApplication::focusWidget(), f.screen.rowFor(tool));
            QCOMPARE(f.screen.rowFor(tool)->sizeHint().height(), hinted);
            QTRY_COMPARE(place(), before);
        }
    }
};

KAVO_TEST(TestOptionalToolsKeys)
#include "TestOptionalToolsKeys.moc"
