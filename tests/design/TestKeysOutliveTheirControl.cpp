#include "design/KeysOutliveTheirControl.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace {

// A window with a message field and a pane whose button holds the keys, as the inspector's list
// holds them beside the chat.
struct PaneHoldingTheKeys
{
    PaneHoldingTheKeys()
    {
        auto* column = new QVBoxLayout(&window);
        other = new QPushButton(QStringLiteral("New conversation"), &window);
        column->addWidget(other);
        field = new QLineEdit(&window);
        column->addWidget(field);
        pane = new QWidget(&window);
        auto* inPane = new QVBoxLayout(pane);
        button = new QPushButton(QStringLiteral("Open thread"), pane);
        inPane->addWidget(button);
        column->addWidget(pane);
    }

    QWidget window;
    QPushButton* other = nullptr;
    QLineEdit* field = nullptr;
    QPointer<QWidget> pane;
    QPushButton* button = nullptr;
    QPointer<QPushButton> rebuilt;
};

using LoseTheKeys = std::function<void(PaneHoldingTheKeys&)>;

} // namespace

Q_DECLARE_METATYPE(LoseTheKeys)

// The keys of a control deleted go back where they were before it had them; the focus taken
// away on purpose stays away.
class TestKeysOutliveTheirControl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { KeysOutliveTheirControl::install(); }

    void theKeysGoBackWhereTheyWere_data()
    {
        QTest::addColumn<LoseTheKeys>("lose");
        QTest::addColumn<QStringList>("heldBefore");
        QTest::addColumn<QString>("keysAfter");
        const LoseTheKeys deleted([](PaneHoldingTheKeys& shown) { delete shown.pane.data(); });
        QTest::newRow("pane deleted") << deleted << QStringList{"field"} << "field";
        QTest::newRow("pane deleted later")
            << LoseTheKeys([](PaneHoldingTheKeys& shown) { shown.pane->deleteLater(); }) << QStringList{"field"} << "field";
        QTest::newRow("came by a button after the field") << deleted << QStringList{"field", "button"} << "field";
        QTest::newRow("only a button had them") << deleted << QStringList{"button"} << "button";
        QTest::newRow("nothing had them") << deleted << QStringList{} << "first stop";
        QTest::newRow("its pane built anew gives them to its new button") << LoseTheKeys([](PaneHoldingTheKeys& shown) {
            delete shown.pane.data();
            shown.rebuilt = new QPushButton(QStringLiteral("Open thread"), &shown.window);
            shown.window.layout()->addWidget(shown.rebuilt); // shown once the turn is over
            shown.rebuilt->setFocus(Qt::OtherFocusReason);
        }) << QStringList{"field"} << "rebuilt";
        QTest::newRow("focus taken away on purpose")
            << LoseTheKeys([](PaneHoldingTheKeys& shown) { shown.button->clearFocus(); }) << QStringList{"field"} << "none";
    }
    void theKeysGoBackWhereTheyWere()
    {
        QFETCH(LoseTheKeys, lose);
        QFETCH(QStringList, heldBefore);
        QFETCH(QString, keysAfter);
        PaneHoldingTheKeys shown;
        shown.window.show();
        shown.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        for (const QString& held : heldBefore) {
            QWidget* control = held == QLatin1String("field") ? static_cast<QWidget*>(shown.field) : shown.other;
            control->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), control);
        }
        shown.button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), shown.button);
        lose(shown);
        if (keysAfter == QLatin1String("field"))
            QTRY_COMPARE(QApplication::focusWidget(), shown.field);
        else if (keysAfter == QLatin1String("rebuilt"))
            QTRY_VERIFY(shown.rebuilt && QApplication::focusWidget() == shown.rebuilt);
        else if (keysAfter == QLatin1String("button"))
            QTRY_COMPARE(QApplication::focusWidget(), shown.other);
        else if (keysAfter == QLatin1String("first stop"))
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &shown.window);
        else {
            QCoreApplication::processEvents();
            QCOMPARE(QApplication::focusWidget(), nullptr);
        }
    }
};

KAVO_TEST(TestKeysOutliveTheirControl)
#include "TestKeysOutliveTheirControl.moc"
