#include "design/ContextMenuKey.h"
#include "platform/AccessibleFocusHold.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Records the context menu events and keys it gets; answers the menu events it is told to.
class ContextMenuKeyRecorder : public QWidget
{
public:
    explicit ContextMenuKeyRecorder(bool answersMenus, QWidget* parent = nullptr)
        : QWidget(parent), m_answersMenus(answersMenus)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

    QList<QContextMenuEvent::Reason> menus;
    QList<QPoint> menuPoints;
    // The F10 presses that came through as keys.
    QList<int> keys;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!m_answersMenus) {
            event->ignore();
            return;
        }
        menus << event->reason();
        menuPoints << event->pos();
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F10)
            keys << event->key();
        QWidget::keyPressEvent(event);
    }

private:
    bool m_answersMenus;
};

// Opens a menu whose first entries cannot be chosen, as a text field's Undo and Redo often cannot.
class ContextMenuKeyMenuOpener : public QWidget
{
public:
    QPointer<QMenu> menu;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Undo"))->setEnabled(false);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Copy"));
        menu->addAction(QStringLiteral("Paste"));
        menu->popup(event->globalPos());
        event->accept();
    }
};

} // namespace

// Shift+F10 asks the focused control for its context menu as the Menu key does; where nothing
// answers, the key goes on as a key.
class TestContextMenuKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ContextMenuKey::install(); }

    void shiftF10AsksForTheMenu_data()
    {
        QTest::addColumn<bool>("childAnswers");
        QTest::addColumn<bool>("parentAnswers");
        QTest::addColumn<int>("childMenus");
        QTest::addColumn<int>("parentMenus");
        QTest::addColumn<int>("keysSeen");
        QTest::newRow("the focused control answers") << true << true << 1 << 0 << 0;
        QTest::newRow("what holds it answers") << false << true << 0 << 1 << 0;
        QTest::newRow("nothing answers: the key goes on") << false << false << 0 << 0 << 1;
    }
    void shiftF10AsksForTheMenu()
    {
        QFETCH(bool, childAnswers);
        QFETCH(bool, parentAnswers);
        QFETCH(int, childMenus);
        QFETCH(int, parentMenus);
        QFETCH(int, keysSeen);
        ContextMenuKeyRecorder parent(parentAnswers);
        auto* child = new ContextMenuKeyRecorder(childAnswers, &parent);
        (new QVBoxLayout(&parent))->addWidget(child);
        parent.resize(200, 120);
        parent.show();
        parent.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&parent));
        child->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child));

        QTest::keyClick(child, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(child->menus.size(), childMenus);
        QCOMPARE(parent.menus.size(), parentMenus);
        QCOMPARE(child->keys.size(), keysSeen);
        if (childMenus) {
            QCOMPARE(child->menus.first(), QContextMenuEvent::Keyboard);
            QVERIFY(child->rect().contains(child->menuPoints.first()));
        }
        // F10 alone and other keys are keys as before.
        QTest::keyClick(child, Qt::Key_F10);
        QCOMPARE(child->menus.size(), childMenus);
        QCOMPARE(child->keys.size(), keysSeen + 1);
    }

    // A menu the keys asked for starts on its first entry that can be chosen; one a click asked
    // for on none.
    void aMenuTheKeysOpenedStartsOnItsFirstEntry_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("focusSettling");
        QTest::addColumn<QString>("standsOn");
        QTest::newRow("the menu key") << int(QContextMenuEvent::Keyboard) << false << QStringLiteral("Copy");
        // Shift+F10 pressed right after a Tab: the reports of the move are held until it is still.
        QTest::newRow("the menu key as the focus settles") << int(QContextMenuEvent::Keyboard) << true
                                                           << QStringLiteral("Copy");
        QTest::newRow("a click") << int(QContextMenuEvent::Mouse) << false << QString();
    }
    void aMenuTheKeysOpenedStartsOnItsFirstEntry()
    {
        QFETCH(int, reason);
        QFETCH(bool, focusSettling);
        QFETCH(QString, standsOn);
        ContextMenuKeyMenuOpener opener;
        opener.resize(200, 120);
        opener.show();
        QVERIFY(QTest::qWaitForWindowExposed(&opener));
        AccessibilityEar ear;
        if (focusSettling)
            AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
        const QPoint middle = opener.rect().center();
        QContextMenuEvent asked(QContextMenuEvent::Reason(reason), middle, opener.mapToGlobal(middle));
        QCoreApplication::sendEvent(&opener, &asked);
        QTRY_VERIFY(opener.menu && opener.menu->isVisible());
        QCOMPARE(opener.menu->activeAction() ? opener.menu->activeAction()->text() : QString(), standsOn);
        // A screen reader hears the entry the keys stand on, once.
        const auto heardEntries = [&ear] {
            QStringList heard;
            for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
                if (focus.role == QAccessible::MenuItem)
                    heard.append(focus.name);
            return heard;
        };
        const QStringList expected = standsOn.isEmpty() ? QStringList() : QStringList{standsOn};
        QTRY_COMPARE(heardEntries(), expected);
        QCoreApplication::processEvents();
        QCOMPARE(heardEntries(), expected);
        opener.menu->close();
        QTRY_VERIFY(!opener.menu);
    }
};

KAVO_TEST(TestContextMenuKey)
#include "TestContextMenuKey.moc"
