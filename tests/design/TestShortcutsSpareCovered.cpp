#include "design/ShortcutsSpareCovered.h"

#include "platform/AccessibleCover.h"
#include "support/TestRegistry.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

// A shortcut of a control beneath a covering layer does not act while the layer covers it.
class TestShortcutsSpareCovered : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ShortcutsSpareCovered::install(); }

    void coveredShortcutsDoNotAct_data()
    {
        QTest::addColumn<bool>("covering");
        QTest::addColumn<bool>("ownerOnLayer");
        QTest::addColumn<int>("runs");
        QTest::newRow("beneath the cover") << true << false << 0;
        QTest::newRow("no cover") << false << false << 1;
        QTest::newRow("on the layer itself") << true << true << 1;
    }
    void coveredShortcutsDoNotAct()
    {
        QFETCH(bool, covering);
        QFETCH(bool, ownerOnLayer);
        QFETCH(int, runs);
        QWidget window;
        window.resize(300, 200);
        // A save key of an editor, answered from anywhere in its window.
        auto* editor = new QLineEdit(&window);
        auto* layer = new QWidget(&window);
        auto* onLayer = new QPushButton(QStringLiteral("Back to Chat"), layer);
        layer->setGeometry(window.rect());
        AccessibleCover::setCovering(layer, true);
        layer->setVisible(covering);
        int ran = 0;
        auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), ownerOnLayer ? static_cast<QWidget*>(layer) : editor);
        save->setContext(Qt::WindowShortcut);
        connect(save, &QShortcut::activated, this, [&ran] { ++ran; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* holder = covering ? static_cast<QWidget*>(onLayer) : editor;
        holder->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(holder->hasFocus());
        QTest::keyClick(holder, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ran, runs);
    }

    // A covered shortcut's key reaches the control on the layer instead: Escape there still
    // closes what it closes.
    void theKeyGoesOnToTheLayer()
    {
        QWidget window;
        window.resize(300, 200);
        auto* beneath = new QWidget(&window);
        auto* layer = new QWidget(&window);
        auto* onLayer = new QPushButton(QStringLiteral("Back to Chat"), layer);
        layer->setGeometry(window.rect());
        AccessibleCover::setCovering(layer, true);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), beneath);
        escape->setContext(Qt::WindowShortcut);
        int shortcutRuns = 0;
        connect(escape, &QShortcut::activated, this, [&shortcutRuns] { ++shortcutRuns; });
        EscapeCounter counter;
        onLayer->installEventFilter(&counter);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        onLayer->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(onLayer->hasFocus());
        QTest::keyClick(onLayer, Qt::Key_Escape);
        QCOMPARE((QPair<int, int>{shortcutRuns, counter.presses}), (QPair<int, int>{0, 1}));
    }

private:
    struct EscapeCounter : QObject
    {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                ++presses;
            return false;
        }
    };
};

KAVO_TEST(TestShortcutsSpareCovered)
#include "TestShortcutsSpareCovered.moc"
