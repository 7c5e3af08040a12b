#include "support/TestRegistry.h"
#include "window/MainColumnKeys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

// A window with a main column (a button, a title field, a body) beside a pane holding a field.
struct MainColumnKeysWindow
{
    QWidget window;
    QWidget* column = new QWidget(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Discuss"), column);
    QLineEdit* title = new QLineEdit(column);
    QTextEdit* body = new QTextEdit(column);
    QWidget* pane = new QWidget(&window);
    QLineEdit* paneField = new QLineEdit(pane);
    QPushButton* outside = new QPushButton(QStringLiteral("Sort"), &window);

    MainColumnKeysWindow()
    {
        auto* columnLayout = new QVBoxLayout(column);
        for (QWidget* part : {static_cast<QWidget*>(button), static_cast<QWidget*>(title), static_cast<QWidget*>(body)})
            columnLayout->addWidget(part);
        (new QVBoxLayout(pane))->addWidget(paneField);
        auto* row = new QHBoxLayout(&window);
        row->setSizeConstraint(QLayout::SetNoConstraint); // the window is not held to its parts' sizes
        row->addWidget(outside);
        row->addWidget(column);
        row->addWidget(pane);
    }
};

class TestMainColumnKeys : public QObject
{
    Q_OBJECT
private slots:
    // Where the keys go from the pane: the column's text field that last held them, else the place
    // the user writes, else the column's last holder, else its first Tab stop; nowhere from
    // outside the pane. A button typed at would act on the typed text.
    void thePaneHandsTheKeysToTheColumn_data()
    {
        QTest::addColumn<QString>("lastHolder");
        QTest::addColumn<QString>("unavailable");
        QTest::addColumn<bool>("fromThePane");
        QTest::addColumn<QString>("expected");
        QTest::newRow("never held: the body") << "" << "" << true << "body";
        QTest::newRow("the title held them") << "title" << "" << true << "title";
        QTest::newRow("the button held them") << "button" << "" << true << "body";
        QTest::newRow("the button held them, no text to write in") << "button" << "texts" << true << "button";
        QTest::newRow("the holder hidden since") << "title" << "title" << true << "body";
        QTest::newRow("a read-only body") << "" << "read-only body" << true << "title";
        QTest::newRow("no text to write in") << "" << "texts" << true << "button";
        QTest::newRow("keys outside the pane stay") << "" << "" << false << "outside";
    }
    void thePaneHandsTheKeysToTheColumn()
    {
        QFETCH(QString, lastHolder);
        QFETCH(QString, unavailable);
        QFETCH(bool, fromThePane);
        QFETCH(QString, expected);
        MainColumnKeysWindow w;
        w.window.resize(600, 300);
        w.window.show();
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // The keys start outside the column, as they do in the window's sidebar.
        w.outside->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w.outside);
        MainColumnKeys keys(w.column);
        const QHash<QString, QWidget*> named{{QStringLiteral("button"), w.button}, {QStringLiteral("title"), w.title},
                                             {QStringLiteral("body"), w.body}, {QStringLiteral("outside"), w.outside}};
        if (!lastHolder.isEmpty()) {
            named.value(lastHolder)->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), named.value(lastHolder));
        }
        if (unavailable == QLatin1String("title"))
            w.title->hide();
        if (unavailable == QLatin1String("read-only body"))
            w.body->setReadOnly(true);
        if (unavailable == QLatin1String("texts")) {
            w.title->setEnabled(false);
            w.body->hide();
        }
        QWidget* start = fromThePane ? static_cast<QWidget*>(w.paneField) : w.outside;
        start->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), start);
        QCOMPARE(keys.takeBackFrom(w.pane), fromThePane);
        QTRY_COMPARE(QApplication::focusWidget(), named.value(expected));
    }
};

KAVO_TEST(TestMainColumnKeys)
#include "TestMainColumnKeys.moc"
