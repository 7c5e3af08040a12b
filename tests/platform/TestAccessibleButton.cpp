#include "platform/AccessibleButton.h"
#include "platform/AccessibleRole.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using MakeButton = std::function<QAbstractButton*()>;

// A symbol button that draws itself, as the composer's are.
class PaintedButton : public QAbstractButton
{
protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

Q_DECLARE_METATYPE(MakeButton)

// A push or tool button as a screen reader hears it: described only by a tooltip its name does
// not say, and otherwise heard and pressed as Qt's own button.
class TestAccessibleButton : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { AccessibleButton::install(); }

    void aButtonIsDescribedOnlyByWhatItsNameDoesNotSay_data()
    {
        QTest::addColumn<bool>("tool");
        QTest::addColumn<bool>("painted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("heardName");
        QTest::addColumn<QString>("description");
        QTest::newRow("symbol named by its tooltip") << true << false << "" << "Good response" << "Good response"
                                                    << "Good response" << "";
        QTest::newRow("push button named by its tooltip") << false << false << "" << "New note" << "New note" << "New note" << "";
        QTest::newRow("text that is its tooltip") << false << false << "Regenerate" << "" << "Regenerate" << "Regenerate" << "";
        QTest::newRow("a tooltip told apart by blanks only") << true << false << "" << "Kanban Board" << " Kanban Board "
                                                            << "Kanban Board" << "";
        QTest::newRow("a tooltip that says more") << false << false << "Regenerate" << "" << "Regenerate this response"
                                                  << "Regenerate" << "Regenerate this response";
        QTest::newRow("a tooltip told apart by punctuation only")
            << true << false << "" << "Activity Feed, 7 new" << "Activity Feed \u2014 7 new" << "Activity Feed, 7 new" << "";
        QTest::newRow("a mnemonic in its text") << true << false << "&Save" << "" << "Save" << "Save" << "";
        QTest::newRow("a button painted of its own") << false << true << "" << "Send" << "Send" << "Send" << "";
        QTest::newRow("no tooltip") << false << false << "Done" << "" << "" << "Done" << "";
    }
    void aButtonIsDescribedOnlyByWhatItsNameDoesNotSay()
    {
        QFETCH(bool, tool);
        QFETCH(bool, painted);
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, toolTip);
        QFETCH(QString, heardName);
        QFETCH(QString, description);
        std::unique_ptr<QAbstractButton> button(tool ? static_cast<QAbstractButton*>(new QToolButton)
                                                     : static_cast<QAbstractButton*>(new QPushButton));
        if (painted)
            button.reset(new PaintedButton);
        button->setText(text);
        button->setAccessibleName(name);
        button->setToolTip(toolTip);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button.get());
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), heardName);
        QCOMPARE(element->text(QAccessible::Description), description);
        // A description of its own is said as given, also where it says the name again.
        button->setAccessibleDescription(heardName);
        QCOMPARE(element->text(QAccessible::Description), heardName);
    }

    void aButtonIsHeardAndPressedAsQtsOwn_data()
    {
        QTest::addColumn<MakeButton>("make");
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("hasPopup");
        const QString press = QAccessibleActionInterface::pressAction();
        const QString toggle = QAccessibleActionInterface::toggleAction();
        const QString menu = QAccessibleActionInterface::showMenuAction();
        const QString focus = QAccessibleActionInterface::setFocusAction();
        QTest::newRow("push button") << MakeButton([] { return new QPushButton(QStringLiteral("Send")); })
                                     << int(QAccessible::PushButton) << QStringList{press, focus} << false << false;
        QTest::newRow("switch") << MakeButton([] {
            auto* button = new QPushButton(QStringLiteral("Pin"));
            button->setCheckable(true);
            button->setChecked(true);
            return button;
        }) << int(QAccessible::CheckBox) << QStringList{toggle, focus} << true << false;
        QTest::newRow("one of single choices") << MakeButton([] {
            auto* button = new QPushButton(QStringLiteral("Dark"));
            button->setCheckable(true);
            button->setAutoExclusive(true);
            return button;
        }) << int(QAccessible::RadioButton) << QStringList{toggle, focus} << false << false;
        QTest::newRow("push button with a menu") << MakeButton([] {
            auto* button = new QPushButton(QStringLiteral("Export"));
            button->setMenu(new QMenu(button));
            return button;
        }) << int(QAccessible::ButtonMenu) << QStringList{menu, focus} << false << true;
        QTest::newRow("symbol button") << MakeButton([] { return new QToolButton; }) << int(QAccessible::PushButton)
                                       << QStringList{press, focus} << false << false;
        QTest::newRow("tool button dropping a menu at once") << MakeButton([] {
            auto* button = new QToolButton;
            button->setMenu(new QMenu(button));
            button->setPopupMode(QToolButton::InstantPopup);
            return button;
        }) << int(QAccessible::ButtonMenu) << QStringList{menu} << false << true;
        QTest::newRow("tool button with a held menu") << MakeButton([] {
            auto* button = new QToolButton;
            button->setMenu(new QMenu(button));
            return button;
        }) << int(QAccessible::ButtonDropDown) << QStringList{menu, press, focus} << false << true;
    }
    void aButtonIsHeardAndPressedAsQtsOwn()
    {
        QFETCH(MakeButton, make);
        QFETCH(int, role);
        QFETCH(QStringList, actions);
        QFETCH(bool, checked);
        QFETCH(bool, hasPopup);
        std::unique_ptr<QAbstractButton> button(make());
        button->setFocusPolicy(Qt::StrongFocus);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button.get());
        QCOMPARE(int(element->role()), role);
        QCOMPARE(element->state().checkable, button->isCheckable());
        QCOMPARE(element->state().checked, checked);
        QCOMPARE(element->state().hasPopup, hasPopup);
        QCOMPARE(element->actionInterface()->actionNames(), actions);
        if (actions.first() == QAccessibleActionInterface::showMenuAction())
            return;
        QSignalSpy clicked(button.get(), &QAbstractButton::clicked);
        element->actionInterface()->doAction(actions.first());
        QTRY_COMPARE(clicked.size(), button->isCheckable() ? 0 : 1);
        QCOMPARE(button->isChecked(), button->isCheckable() && !checked);
        button->setEnabled(false);
        QVERIFY(element->actionInterface()->actionNames().isEmpty());
    }

    // A button shown with the role it looks like it has (a mode's tab, a choice) keeps the rule.
    void aButtonShownWithAnotherRoleIsDescribedOnce_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("description");
        QTest::newRow("a tab named by its tooltip") << int(QAccessible::PageTab) << "Chat" << "";
        QTest::newRow("a tab whose tooltip says more") << int(QAccessible::PageTab) << "Chat (Ctrl+1)" << "Chat (Ctrl+1)";
        QTest::newRow("a choice named by its tooltip") << int(QAccessible::RadioButton) << "Chat" << "";
    }
    void aButtonShownWithAnotherRoleIsDescribedOnce()
    {
        QFETCH(int, role);
        QFETCH(QString, toolTip);
        QFETCH(QString, description);
        QToolButton button;
        button.setCheckable(true);
        button.setAccessibleName(QStringLiteral("Chat"));
        button.setToolTip(toolTip);
        AccessibleRole::showAs(&button, QAccessible::Role(role));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&button);
        QCOMPARE(int(element->role()), role);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Chat"));
        QCOMPARE(element->text(QAccessible::Description), description);
    }

    void theDefaultButtonIsHeardAsOne()
    {
        QPushButton button(QStringLiteral("&Continue"));
        button.setDefault(true);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(element->state().defaultButton);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Continue"));
        QCOMPARE(element->text(QAccessible::Accelerator), QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText));
        button.setDefault(false);
        QCOMPARE(element->text(QAccessible::Accelerator), QKeySequence(Qt::ALT | Qt::Key_C).toString(QKeySequence::NativeText));
    }
};

KAVO_TEST(TestAccessibleButton)
#include "TestAccessibleButton.moc"
