#include "design/TabPassesCovered.h"

#include "platform/AccessibleCover.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QPushButton>
#include <QRect>
#include <QTest>
#include <QVBoxLayout>

// Tab passes over what a covering layer hides, both ways, and reaches it again once it goes.
class TestTabPassesCovered : public QObject
{
    Q_OBJECT

    struct Window
    {
        QWidget window;
        QPushButton* before = nullptr;
        QPushButton* covered = nullptr;
        QPushButton* after = nullptr;
        QWidget* layer = nullptr;
        QPushButton* onLayer = nullptr;

        Window()
        {
            auto* column = new QVBoxLayout(&window);
            before = new QPushButton(QStringLiteral("Before"), &window);
            column->addWidget(before);
            // The layer lies over the whole of its parent, as the no-model notice over the chat.
            auto* panel = new QWidget(&window);
            auto* inside = new QVBoxLayout(panel);
            covered = new QPushButton(QStringLiteral("Covered"), panel);
            inside->addWidget(covered);
            layer = new QWidget(panel);
            onLayer = new QPushButton(QStringLiteral("Open Settings"), layer);
            column->addWidget(panel);
            after = new QPushButton(QStringLiteral("After"), &window);
            column->addWidget(after);
            window.resize(300, 240);
        }

        void cover(bool on)
        {
            layer->setVisible(on);
            if (on) {
                layer->setGeometry(layer->parentWidget()->rect());
                layer->raise();
            }
        }
    };

    // A column of controls with a pane floating over its right part, as the inspector over the
    // main column of a narrow window: "Right" and "Lower right" lie wholly under it, "Edge" only
    // partly.
    struct PaneWindow
    {
        QWidget window;
        QWidget* pane = nullptr;

        PaneWindow()
        {
            auto* column = new QWidget(&window);
            column->setGeometry(0, 0, 400, 200);
            place(column, QStringLiteral("Left"), QRect(10, 10, 80, 30));
            place(column, QStringLiteral("Middle"), QRect(110, 10, 80, 30));
            place(column, QStringLiteral("Right"), QRect(260, 10, 80, 30));
            place(column, QStringLiteral("Lower right"), QRect(300, 60, 80, 30));
            place(column, QStringLiteral("Edge"), QRect(210, 110, 80, 30));
            pane = new QWidget(&window);
            pane->setGeometry(250, 0, 150, 200);
            place(pane, QStringLiteral("Send"), QRect(20, 150, 80, 30));
            window.resize(400, 200);
        }

        static void place(QWidget* parent, const QString& text, const QRect& frame)
        {
            auto* button = new QPushButton(text, parent);
            button->setGeometry(frame);
        }
    };

    // The text of the button Tab (Shift+Tab, `forward` false) lands on from the one showing `from`.
    static void tabFrom(QWidget& window, const QString& from, bool forward, QString& landed)
    {
        QPushButton* start = nullptr;
        for (QPushButton* button : window.findChildren<QPushButton*>())
            start = button->text() == from ? button : start;
        QVERIFY(start);
        start->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(start->hasFocus());
        QTest::keyClick(start, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != start);
        // Settled: no move is left queued.
        QTest::qWait(0);
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QVERIFY(button);
        landed = button->text();
    }

private slots:
    void initTestCase() { TabPassesCovered::install(); }

    void tabPassesOverWhatAFloatingPaneHidesWholly_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("lands");
        QTest::newRow("tab past the hidden ones, to the partly hidden") << true << true << "Middle" << "Edge";
        QTest::newRow("shift+tab past the hidden ones") << true << false << "Edge" << "Middle";
        QTest::newRow("tab from the partly hidden on to the pane") << true << true << "Edge" << "Send";
        QTest::newRow("shift+tab from the pane") << true << false << "Send" << "Edge";
        QTest::newRow("beside the column: tab reaches them") << false << true << "Middle" << "Right";
    }
    void tabPassesOverWhatAFloatingPaneHidesWholly()
    {
        QFETCH(bool, floating);
        QFETCH(bool, forward);
        QFETCH(QString, from);
        QFETCH(QString, lands);
        PaneWindow shown;
        AccessibleCover::setCovering(shown.pane, true, AccessibleCover::Extent::part);
        if (!floating) { // docked: the window is wide enough for both side by side
            shown.window.resize(560, 200);
            shown.pane->move(410, 0);
        }
        shown.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        QString landed;
        tabFrom(shown.window, from, forward, landed);
        QCOMPARE(landed, lands);
    }

    void tabPassesOverWhatTheLayerHides_data()
    {
        QTest::addColumn<bool>("covering");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("lands");
        QTest::newRow("tab past the covered, on to the layer") << true << true << "Before" << "Open Settings";
        QTest::newRow("shift+tab past the covered") << true << false << "Open Settings" << "Before";
        QTest::newRow("tab from the layer on") << true << true << "Open Settings" << "After";
        QTest::newRow("no cover: tab reaches it") << false << true << "Before" << "Covered";
    }
    void tabPassesOverWhatTheLayerHides()
    {
        QFETCH(bool, covering);
        QFETCH(bool, forward);
        QFETCH(QString, from);
        QFETCH(QString, lands);
        Window shown;
        AccessibleCover::setCovering(shown.layer, true);
        shown.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        shown.cover(covering);
        QString landed;
        tabFrom(shown.window, from, forward, landed);
        QCOMPARE(landed, lands);
    }

    void nothingUncoveredLeavesTheKeys()
    {
        QWidget window;
        auto* only = new QPushButton(QStringLiteral("Only"), &window);
        auto* layer = new QWidget(&window);
        layer->setGeometry(0, 0, 200, 200);
        AccessibleCover::setCovering(layer, true);
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(TabPassesCovered::nextUncovered(only, true), nullptr);
    }
};

KAVO_TEST(TestTabPassesCovered)
#include "TestTabPassesCovered.moc"
