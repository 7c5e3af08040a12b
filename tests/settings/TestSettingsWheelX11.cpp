#include "app/PreferencesViewModel.h"
#include "settings/LLMsMemoryTab.h"
#include "settings/LLMsParametersTab.h"
#include "settings/LLMsPrefsPane.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/LLMsStandinFixture.h"
#include "settings/SegmentedPicker.h"
#include "support/TestRegistry.h"
#include "support/X11Wheel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonValue>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <functional>

namespace {

// The scroll area around `widget`.
QScrollArea* scrollAreaOf(const QWidget* widget)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            return scroll;
    }
    return nullptr;
}

} // namespace

// The mouse wheel over the Models pane's controls, against a private X server and the stand-in:
// scrolling the pane past a drop-down, a slider or a picker leaves its setting as stored; a
// control clicked or tabbed into first steps and saves as before.
class TestSettingsWheelX11 : public QObject, protected LLMsStandinFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(startStandin(), standinError().constData());
    }
    void cleanupTestCase() { stopStandin(); }

    void wheelLeavesAnUnfocusedSettingAsStored_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        for (const char* control : {"strictness drop-down", "context window slider", "engine picker"})
            QTest::addRow("%s, not focused", control) << QString::fromLatin1(control) << false;
        for (const char* control : {"strictness drop-down", "context window slider"})
            QTest::addRow("%s, focused", control) << QString::fromLatin1(control) << true;
    }
    void wheelLeavesAnUnfocusedSettingAsStored()
    {
        QFETCH(QString, control);
        QFETCH(bool, focused);
        QCOMPARE(callStandinRoute(m_backend, "POST", QStringLiteral("/preferences"),
                                  {{"memory_semantic_strictness", "warn_promotion"}, {"llm_context_length", 65536},
                                   {"inference_engine", "mlx"}, {"use_external_backend", false}}),
                 200);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        pane.resize(680, 320);
        pane.show();
        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane));

        QWidget* target = nullptr;
        QString key;
        std::function<QVariant()> shown;
        if (control == QLatin1String("strictness drop-down")) {
            pane.tabPicker()->button(QStringLiteral("memoryRecall"))->click();
            QComboBox* combo = pane.memoryTab()->strictnessPicker();
            target = combo;
            key = QStringLiteral("memory_semantic_strictness");
            shown = [combo] { return QVariant(combo->currentIndex()); };
        } else if (control == QLatin1String("context window slider")) {
            pane.tabPicker()->button(QStringLiteral("parameters"))->click();
            QSlider* slider = pane.parametersTab()->sliderFor(QStringLiteral("llm_context_length"))->slider();
            target = slider;
            key = QStringLiteral("llm_context_length");
            shown = [slider] { return QVariant(slider->value()); };
        } else {
            SegmentedPicker* picker = pane.enginePicker();
            target = picker->button(QStringLiteral("exo"));
            key = QStringLiteral("inference_engine");
            shown = [picker] { return QVariant(picker->value()); };
        }
        QScrollArea* scroll = scrollAreaOf(target);
        QVERIFY(scroll);
        QTRY_VERIFY(target->isVisible());
        QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_VERIFY2(bar->maximum() > 0, qPrintable(QStringLiteral("the pane has nothing to scroll: %1x%2, view %3, content %4")
                                                     .arg(pane.width()).arg(pane.height())
                                                     .arg(scroll->viewport()->height())
                                                     .arg(scroll->widget()->height())));
        scroll->ensureWidgetVisible(target, 0, 0);
        QTRY_VERIFY(scroll->viewport()->rect().contains(
            target->mapTo(scroll->viewport(), target->rect().center())));
        // Towards the side the pane can still scroll to.
        const bool down = bar->value() < bar->maximum();
        const int scrolledBefore = bar->value();
        if (focused) {
            target->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(target->hasFocus());
        } else {
            // The focus is elsewhere in the window, on the picker of the pane's tabs.
            QWidget* elsewhere = pane.tabPicker()->button(QStringLiteral("engines"));
            elsewhere->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(elsewhere->hasFocus());
        }
        const QVariant before = shown();
        const QJsonValue storedBefore = storedPreferences().value(key);

        turnX11WheelOver(target, down);
        if (focused) {
            QTRY_VERIFY_WITH_TIMEOUT(shown() != before, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(storedPreferences().value(key) != storedBefore, 20000);
            QCOMPARE(bar->value(), scrolledBefore);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(bar->value() != scrolledBefore, 10000);
            QCOMPARE(shown(), before);
            QVERIFY(!target->hasFocus());
            QCOMPARE(storedPreferences().value(key), storedBefore);
        }
    }
};

KAVO_X11_TEST(TestSettingsWheelX11)
#include "TestSettingsWheelX11.moc"
