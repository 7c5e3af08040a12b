#include "design/KeysOutliveTheirControl.h"
#include "support/AccessibilityEar.h"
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

// A transcript of replies, each a named row holding its own buttons ("Show output") and the
// buttons under its text ("Good response", "Bad response"), as a reply's bubble holds them; and
// a second window that takes the keys, as the settings window does.
struct RepliesBesideAnotherWindow
{
    RepliesBesideAnotherWindow()
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QLineEdit(&window));
        transcript = new QWidget(&window);
        new QVBoxLayout(transcript);
        column->addWidget(transcript);
        for (int reply = 0; reply < 3; ++reply)
            addReply(reply);
        window.resize(400, 500);
        auto* settingsColumn = new QVBoxLayout(&settings);
        settingsColumn->addWidget(new QPushButton(QStringLiteral("Dark"), &settings));
    }

    QWidget* addReply(int reply)
    {
        auto* row = new QWidget(transcript);
        row->setObjectName(QStringLiteral("reply-%1").arg(reply));
        auto* inRow = new QVBoxLayout(row);
        inRow->addWidget(new QPushButton(QStringLiteral("Show output"), row));
        transcript->layout()->addWidget(row);
        rebuildButtons(row);
        row->show();
        return row;
    }

    // The buttons under a reply's text made again, as a change of look makes them.
    static void rebuildButtons(QWidget* row)
    {
        if (auto* old = row->findChild<QWidget*>(QStringLiteral("buttons")))
            delete old;
        auto* buttons = new QWidget(row);
        buttons->setObjectName(QStringLiteral("buttons"));
        auto* inButtons = new QHBoxLayout(buttons);
        for (const QString& name : {QStringLiteral("Good response"), QStringLiteral("Bad response")}) {
            auto* button = new QPushButton(buttons);
            button->setAccessibleName(name);
            inButtons->addWidget(button);
        }
        row->layout()->addWidget(buttons);
        buttons->show();
    }

    QWidget* row(int reply) const { return transcript->findChild<QWidget*>(QStringLiteral("reply-%1").arg(reply)); }
    static QWidget* button(QWidget* row, const QString& name)
    {
        for (auto* button : row->findChildren<QPushButton*>())
            if (button->accessibleName() == name || button->text() == name)
                return button;
        return nullptr;
    }

    QWidget window;
    QWidget* transcript = nullptr;
    QWidget settings;
    // Given the keys back before the turns that follow the rebuild.
    bool activateAtOnce = false;
};

using RebuildAway = std::function<void(RepliesBesideAnotherWindow&)>;

bool shownActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

Q_DECLARE_METATYPE(LoseTheKeys)
Q_DECLARE_METATYPE(RebuildAway)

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
        QVERIFY(shownActive(shown.window));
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

    // The keys were on a reply's button as another window took them; the button is made again
    // meanwhile. Back in its window, the keys are on what took the button's place, heard once.
    void theKeysComeBackToWhatTookTheirControlsPlace_data()
    {
        QTest::addColumn<RebuildAway>("rebuild");
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("keysAfter");
        const auto buttonsAgain = [](RepliesBesideAnotherWindow& shown) {
            RepliesBesideAnotherWindow::rebuildButtons(shown.row(1));
        };
        QTest::newRow("its buttons made again") << RebuildAway(buttonsAgain) << 1 << "Good response";
        QTest::newRow("made again twice") << RebuildAway([buttonsAgain](RepliesBesideAnotherWindow& shown) {
            buttonsAgain(shown);
            QTest::qWait(0);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            buttonsAgain(shown);
        }) << 1 << "Good response";
        QTest::newRow("its whole reply made again, last")
            << RebuildAway([](RepliesBesideAnotherWindow& shown) {
                   delete shown.row(1);
                   shown.addReply(1);
               })
            << 1 << "Good response";
        QTest::newRow("nothing like it made again: the nearest control left in its reply")
            << RebuildAway([](RepliesBesideAnotherWindow& shown) { delete shown.row(1)->findChild<QWidget*>("buttons"); })
            << 1 << "Show output";
        QTest::newRow("its window active again at once") << RebuildAway([buttonsAgain](RepliesBesideAnotherWindow& shown) {
            buttonsAgain(shown);
            shown.activateAtOnce = true;
        }) << 1 << "Good response";
    }
    void theKeysComeBackToWhatTookTheirControlsPlace()
    {
        QFETCH(RebuildAway, rebuild);
        QFETCH(int, reply);
        QFETCH(QString, keysAfter);
        RepliesBesideAnotherWindow shown;
        QVERIFY(shownActive(shown.window));
        QWidget* before = RepliesBesideAnotherWindow::button(shown.row(1), QStringLiteral("Good response"));
        before->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), before);
        QVERIFY(shownActive(shown.settings));

        rebuild(shown);
        QWidget* expected = RepliesBesideAnotherWindow::button(shown.row(reply), keysAfter);
        QVERIFY(expected && expected != before);
        if (!shown.activateAtOnce)
            QTRY_COMPARE(shown.window.focusWidget(), expected);

        AccessibilityEar ear;
        shown.settings.hide();
        shown.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        QCoreApplication::processEvents();
        const QList<AccessibilityEar::Heard> heard = ear.ofType(QAccessible::Focus);
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.constFirst().object.data(), expected);
    }
};

KAVO_TEST(TestKeysOutliveTheirControl)
#include "TestKeysOutliveTheirControl.moc"
