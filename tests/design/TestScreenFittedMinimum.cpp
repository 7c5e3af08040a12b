#include "design/ScreenRoom.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

namespace {

// A corner widget that asks for `hint` and can be made as small as one line.
class HintedCorner : public QWidget
{
public:
    explicit HintedCorner(const QSize& hint)
        : m_hint(hint)
    {
    }
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return QSize(m_hint.width(), 4); }

private:
    QSize m_hint;
};

void settleLayouts()
{
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

// A main window whose content asks for more than the screen holds: its minimum, menu bar
// included, stays within the screen's room whatever stands in the bar's corner.
class TestScreenFittedMinimum : public QObject
{
    Q_OBJECT
private slots:
    void windowMinimumStaysInTheRoom_data()
    {
        QTest::addColumn<int>("cornerHeight");
        QTest::addColumn<bool>("cornerWhileHidden");
        QTest::newRow("no corner") << 0 << false;
        QTest::newRow("a corner as high as the items") << 16 << false;
        QTest::newRow("a corner higher than the items") << 48 << false;
        QTest::newRow("a higher corner placed while the window was hidden") << 48 << true;
    }
    void windowMinimumStaysInTheRoom()
    {
        QFETCH(int, cornerHeight);
        QFETCH(bool, cornerWhileHidden);
        QMainWindow window;
        window.menuBar()->setNativeMenuBar(false);
        window.menuBar()->addMenu(QStringLiteral("File"));
        window.menuBar()->addMenu(QStringLiteral("Edit"));
        auto* content = new QWidget;
        window.setCentralWidget(content);
        new ScreenFittedMinimum(content, QSize(5000, 5000));
        const auto placeCorner = [&] {
            if (cornerHeight > 0)
                window.menuBar()->setCornerWidget(new HintedCorner(QSize(120, cornerHeight)), Qt::TopRightCorner);
        };
        if (!cornerWhileHidden)
            placeCorner();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (cornerWhileHidden) {
            // Hidden, the bar tells the window nothing of its new corner until it is shown again.
            window.hide();
            placeCorner();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        settleLayouts();

        const QSize room = ScreenRoom::clientRoom(&window);
        QTRY_VERIFY2(window.minimumHeight() <= room.height() && window.height() <= room.height(),
                 qPrintable(QStringLiteral("minimum %1, height %2, room %3").arg(window.minimumHeight()).arg(window.height()).arg(room.height())));
        QCOMPARE(window.layout()->totalMinimumSize().height(), room.height()); // the room is used whole
    }
};

KAVO_TEST(TestScreenFittedMinimum)
#include "TestScreenFittedMinimum.moc"
