#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"
#include "trust/DiagnosticsLedgerSection.h"
#include "window/search/SearchScopePicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QTest>

// The joined choices of the search sheet's scope and of the run ledger's filters are one Tab stop
// each, entered on the chosen choice, as a radio group is.
class TestSegmentedChoiceTabStops : public QObject
{
    Q_OBJECT

private slots:
    void tabEntersOnTheChosenChoice_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<int>("chosen");
        QTest::newRow("scope: conversations") << QStringLiteral("scope") << 0;
        QTest::newRow("scope: memory") << QStringLiteral("scope") << 1;
        QTest::newRow("ledger kind: second") << QStringLiteral("ledger") << 1;
        QTest::newRow("ledger kind: last") << QStringLiteral("ledger") << -1;
    }
    void tabEntersOnTheChosenChoice()
    {
        QFETCH(QString, picker);
        QFETCH(int, chosen);
        TabWalkHost host{KavoLayout::Modern, QSize(720, 360)};
        QList<QAbstractButton*> choices;
        if (picker == QLatin1String("scope")) {
            auto* scope = new SearchScopePicker(&host);
            host.addPart(scope);
            choices = QList<QAbstractButton*>{scope->segment(SearchAllScope::conversations), scope->segment(SearchAllScope::memory)};
        } else {
            auto* ledger = new DiagnosticsLedgerSection(&host);
            host.addPart(ledger);
            choices = ledger->kindGroup()->buttons();
        }
        QVERIFY(choices.size() > 1);
        QVERIFY(host.showActive());
        QAbstractButton* expected = choices.at(chosen < 0 ? choices.size() - 1 : chosen);
        expected->setChecked(true);
        host.before->setFocus(Qt::TabFocusReason);
        // The first of the choices Tab reaches (the ledger has its Refresh button before them).
        const auto inChoices = [&] { return choices.contains(qobject_cast<QAbstractButton*>(QApplication::focusWidget())); };
        for (int tabs = 0; tabs < 8 && !inChoices(); ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (picker == QLatin1String("scope"))
            QCOMPARE(QApplication::focusWidget(), host.after);
        else
            QVERIFY(!inChoices());
    }
};

KAVO_TEST(TestSegmentedChoiceTabStops)
#include "TestSegmentedChoiceTabStops.moc"
