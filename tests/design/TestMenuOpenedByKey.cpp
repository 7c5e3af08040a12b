#include "design/MenuButtonKeys.h"
#include "support/AccessibilityEar.h"
#include "support/PoppedMenu.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

enum class MenuOpenerKind { instantToolButton, splitToolButton, pushButton };

// A window holding one button with a menu of its own, as the application's windows make them.
struct MenuOpenerWindow
{
    QWidget window;
    QAbstractButton* button = nullptr;
    QMenu* menu = nullptr;

    MenuOpenerWindow(MenuOpenerKind kind, bool firstEntryDisabled)
    {
        auto* layout = new QHBoxLayout(&window);
        if (kind == MenuOpenerKind::pushButton) {
            auto* push = new QPushButton(QStringLiteral("Add"), &window);
            menu = new QMenu(push);
            push->setMenu(menu);
            button = push;
        } else {
            auto* tool = new QToolButton(&window);
            tool->setText(QStringLiteral("Add"));
            tool->setFocusPolicy(Qt::StrongFocus);
            menu = new QMenu(tool);
            tool->setMenu(menu);
            tool->setPopupMode(kind == MenuOpenerKind::instantToolButton ? QToolButton::InstantPopup
                                                                          : QToolButton::MenuButtonPopup);
            if (kind == MenuOpenerKind::splitToolButton)
                MenuButtonKeys::attach(tool);
            button = tool;
        }
        menu->addAction(QStringLiteral("Add Documents…"))->setEnabled(!firstEntryDisabled);
        menu->addSeparator();
        menu->addAction(QStringLiteral("New Folder"));
        layout->addWidget(button);
        layout->addStretch(1);
        window.resize(320, 120);
    }
};

} // namespace

// A button's own menu opened by the keys starts on its first entry that can be chosen (where a
// screen reader hears the keys stand and the arrows go on from); opened by the pointer, on none.
class TestMenuOpenedByKey : public QObject
{
    Q_OBJECT
private slots:
    void aButtonsMenuTheKeysOpenStartsOnItsFirstEntry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("firstEntryDisabled");
        QTest::addColumn<QString>("standsOn");
        const int instant = int(MenuOpenerKind::instantToolButton);
        QTest::newRow("tool button, space") << instant << int(Qt::Key_Space) << 0 << false << "Add Documents…";
        QTest::newRow("tool button, return") << instant << int(Qt::Key_Return) << 0 << false << "Add Documents…";
        QTest::newRow("tool button, pointer") << instant << 0 << 0 << false << "";
        QTest::newRow("tool button, first entry disabled") << instant << int(Qt::Key_Space) << 0 << true << "New Folder";
        QTest::newRow("split tool button, alt+down") << int(MenuOpenerKind::splitToolButton) << int(Qt::Key_Down)
                                                     << int(Qt::AltModifier) << false << "Add Documents…";
        QTest::newRow("push button, space") << int(MenuOpenerKind::pushButton) << int(Qt::Key_Space) << 0 << false
                                            << "Add Documents…";
        QTest::newRow("push button, pointer") << int(MenuOpenerKind::pushButton) << 0 << 0 << false << "";
    }

    void aButtonsMenuTheKeysOpenStartsOnItsFirstEntry()
    {
        QFETCH(int, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, firstEntryDisabled);
        QFETCH(QString, standsOn);
        MenuOpenerWindow opener(MenuOpenerKind(kind), firstEntryDisabled);
        opener.window.show();
        opener.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&opener.window));
        QAbstractButton* button = opener.button;
        if (key) {
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(button->hasFocus());
        }
        AccessibilityEar ear;
        const std::optional<QString> highlighted = entryStoodOnOnceOpened(opener.menu, [button, key, modifiers] {
            if (key)
                QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            else
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
        });
        QVERIFY(highlighted);
        QCOMPARE(*highlighted, standsOn);
        QStringList heard;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            if (focus.role == QAccessible::MenuItem)
                heard.append(focus.name);
        QCOMPARE(heard, standsOn.isEmpty() ? QStringList() : QStringList{standsOn});
    }
};

KAVO_TEST(TestMenuOpenedByKey)
#include "TestMenuOpenedByKey.moc"
