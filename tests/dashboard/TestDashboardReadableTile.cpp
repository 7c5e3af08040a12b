#include "dashboard/DashboardCard.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

// A tile is a Tab stop a screen reader hears by its title and, as its description, what it shows
// as it takes the focus: its content, or why it shows none.
class TestDashboardReadableTile : public QObject
{
    Q_OBJECT

private slots:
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
        QCOMPARE(element->role(), QAccessible::StaticText);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Markets"));
        QCOMPARE(element->text(QAccessible::Description), heard);
        QVERIFY(!ear.ofType(QAccessible::Focus).isEmpty());
        QCOMPARE(ear.ofType(QAccessible::Focus).last().object.data(), card);
    }
};

KAVO_TEST(TestDashboardReadableTile)
#include "TestDashboardReadableTile.moc"
