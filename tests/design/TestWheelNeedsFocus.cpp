#include "design/WheelNeedsFocus.h"
#include "support/TestRegistry.h"
#include "support/X11Wheel.h"

#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <utility>

namespace {

// One control of each kind the wheel steps, at a value from which it can step either way, with
// the name of the property that holds its value.
std::pair<QWidget*, const char*> makeControl(const QString& kind, QWidget* parent)
{
    if (kind == QLatin1String("combo box") || kind == QLatin1String("editable combo box")) {
        auto* combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")});
        combo->setEditable(kind == QLatin1String("editable combo box"));
        combo->setCurrentIndex(1);
        return {combo, "currentIndex"};
    }
    if (kind == QLatin1String("spin box")) {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, 100);
        spin->setValue(50);
        return {spin, "value"};
    }
    if (kind == QLatin1String("double spin box")) {
        auto* spin = new QDoubleSpinBox(parent);
        spin->setRange(0, 10);
        spin->setValue(5);
        return {spin, "value"};
    }
    if (kind == QLatin1String("time field")) {
        auto* time = new QTimeEdit(QTime(12, 30), parent);
        return {time, "time"};
    }
    if (kind == QLatin1String("slider")) {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(0, 100);
        slider->setValue(50);
        return {slider, "value"};
    }
    auto* dial = new QDial(parent);
    dial->setRange(0, 100);
    dial->setValue(50);
    return {dial, "value"};
}

} // namespace

// The wheel over a value control in a scrolling pane, against a private X server: an unfocused
// control keeps its value and the pane scrolls; a focused one steps as before.
class TestWheelNeedsFocus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        WheelNeedsFocus::install();
    }

    void wheelStepsOnlyAFocusedControl_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        for (const char* kind : {"combo box", "editable combo box", "spin box", "double spin box", "time field",
                                 "slider", "dial"}) {
            QTest::addRow("%s, not focused", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, focused", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void wheelStepsOnlyAFocusedControl()
    {
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* elsewhere = new QLineEdit(&window);
        column->addWidget(elsewhere);
        auto* scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        column->addWidget(scroll);
        auto* pane = new QWidget(scroll);
        auto* rows = new QVBoxLayout(pane);
        rows->addSpacing(40);
        const auto [control, valueProperty] = makeControl(kind, pane);
        rows->addWidget(control);
        rows->addSpacing(2000);
        scroll->setWidget(pane);
        window.resize(360, 320);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* focus = focused ? control : static_cast<QWidget*>(elsewhere);
        focus->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focus->hasFocus());
        const QVariant before = control->property(valueProperty);
        QScrollBar* bar = scroll->verticalScrollBar();
        QCOMPARE(bar->value(), 0);

        turnX11WheelOver(control);
        if (focused) {
            QTRY_VERIFY_WITH_TIMEOUT(control->property(valueProperty) != before, 10000);
            QCOMPARE(bar->value(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 10000);
            QCOMPARE(control->property(valueProperty), before);
            QVERIFY(!control->hasFocus());
            QVERIFY(elsewhere->hasFocus());
        }
    }

    // A scroll bar is no value control: it scrolls under the wheel without the focus.
    void scrollBarsScrollWithoutTheFocus()
    {
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.resize(20, 200);
        bar.show();
        bar.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        QVERIFY(!WheelNeedsFocus::stepsValue(&bar));
        turnX11WheelOver(&bar);
        QTRY_VERIFY_WITH_TIMEOUT(bar.value() > 0, 10000);
    }
};

KAVO_X11_TEST(TestWheelNeedsFocus)
#include "TestWheelNeedsFocus.moc"
