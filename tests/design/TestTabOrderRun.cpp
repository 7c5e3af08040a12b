#include "design/TabOrderRun.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

// A text field built after its neighbours, placed between two of them.
class TestTabOrderRun : public QObject
{
    Q_OBJECT
private slots:
    void lateFieldTakesItsPlaceWhole()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QPushButton(QStringLiteral("First"), &window);
        auto* second = new QPushButton(QStringLiteral("Second"), &window);
        auto* third = new QPushButton(QStringLiteral("Third"), &window);
        for (QPushButton* button : {first, second, third})
            layout->addWidget(button);
        // A compound as the composer's is one: a holder whose focus proxy is the field inside.
        auto* holder = new QWidget(&window);
        auto* field = new QTextEdit(holder);
        field->setTabChangesFocus(true);
        (new QVBoxLayout(holder))->addWidget(field);
        holder->setFocusProxy(field);
        holder->setFocusPolicy(field->focusPolicy());
        layout->insertWidget(1, holder);
        placeInTabOrderAfter(first, holder);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        first->setFocus(Qt::TabFocusReason);
        const QList<QWidget*> forwards{field, second, third, first};
        for (QWidget* expected : forwards) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        // Backwards from the first stop round to the last, then back through the field.
        const QList<QWidget*> backwards{third, second, field, first};
        for (QWidget* expected : backwards) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        // Its viewport and scroll bars lent nothing for good.
        QCOMPARE(field->verticalScrollBar()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
    }
};

KAVO_TEST(TestTabOrderRun)
#include "TestTabOrderRun.moc"
