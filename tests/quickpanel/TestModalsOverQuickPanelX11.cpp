#include "platform/FloatingPanelHints.h"
#include "platform/WindowsOverFloatingPanel.h"
#include "quickpanel/QuickPanelWindow.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

// A question the main window asks while the quick panel is up, under a window manager: it stands
// over the panel, which otherwise hides it and leaves the application blocked unseen.
class TestModalsOverQuickPanelX11 : public QObject
{
    Q_OBJECT
private:
    WindowManager m_windowManager;

    // The quick panel up over `under`, as the window manager stacks a floating panel.
    static bool showPanelAbove(QuickPanelWindow& panel, const QWidget& under)
    {
        panel.setGeometry(60, 60, 700, 460);
        FloatingPanelHints::apply(&panel);
        panel.show();
        panel.raise();
        return QTest::qWaitForWindowExposed(&panel) && QTest::qWaitFor([&] { return windowStackedAbove(panel, under); });
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_windowManager.start(&error), qPrintable(error));
    }

    void aModalQuestionStandsOverThePanel_data()
    {
        QTest::addColumn<int>("modality");
        QTest::newRow("application modal") << int(Qt::ApplicationModal);
        QTest::newRow("window modal") << int(Qt::WindowModal);
    }

    void aModalQuestionStandsOverThePanel()
    {
        QFETCH(int, modality);
        QWidget main;
        main.setWindowTitle(QStringLiteral("Kavo"));
        main.setGeometry(80, 80, 640, 420);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        QuickPanelWindow panel;
        QVERIFY(showPanelAbove(panel, main));

        QMessageBox box(QMessageBox::Warning, QStringLiteral("Move to Trash"), QStringLiteral("Move “Harbour survey” to the Trash?"),
                        QMessageBox::Cancel, &main);
        box.setWindowModality(Qt::WindowModality(modality));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(windowStackedAbove(box, panel));
        QTRY_COMPARE(QApplication::activeWindow(), &box);
        box.reject();

        // A window that asks nothing keeps its place under the panel.
        QWidget plain;
        plain.setGeometry(120, 120, 300, 200);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QTRY_VERIFY(windowStackingOrder().contains(xcb_window_t(plain.winId())));
        QVERIFY(windowStackedAbove(panel, plain));
    }

    // Settings open before the panel came up, and called up again from it: it comes over the
    // panel instead of being raised unseen under it.
    void aWindowCalledUpAgainComesOverThePanel()
    {
        QWidget settings;
        settings.setWindowTitle(QStringLiteral("Settings"));
        settings.setGeometry(100, 100, 500, 360);
        WindowsOverFloatingPanel::opensOverPanels(&settings);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));

        QuickPanelWindow panel;
        QVERIFY(showPanelAbove(panel, settings));

        settings.raise();
        WindowsOverFloatingPanel::bringForward(&settings);
        QTRY_VERIFY(windowStackedAbove(settings, panel));
    }
};

KAVO_X11_TEST(TestModalsOverQuickPanelX11)
#include "TestModalsOverQuickPanelX11.moc"
