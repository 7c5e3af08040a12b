#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/CanvasInspectorCover.h"
#include "design/KavoCanvasGlyphStripOverlapsMainKey.h"
#include "design/KavoLayout.h"
#include "design/ModernCanvasLayout.h"
#include "design/RightPane.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"
#include "window/InlineStatusLine.h"
#include "window/MainWorkspaceColumn.h"
#include "design/InlineStatusBanner.h"

#include <QMainWindow>
#include <QTest>

#include <algorithm>
#include <memory>

// The modern main window at its first-launch size and narrower: the main column keeps the space
// between the conversation list and the inspector, and the window does not widen itself for it.
class TestMainWindowColumnsFit : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        m_backend = std::make_unique<PythonBackend>();
        m_appState = std::make_unique<AppState>();
    }

    void cleanup()
    {
        m_window.reset();
        m_backend.reset();
    }

    void theMainColumnLiesBetweenTheSidePanels_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("first launch") << 1100;
        QTest::newRow("wide") << 1600;
        QTest::newRow("asked narrower than allowed") << 900;
    }
    void theMainColumnLiesBetweenTheSidePanels()
    {
        QFETCH(int, width);
        showWindow();
        m_content->frame()->setRightPane(RightPane::activity);
        QTRY_VERIFY(m_content->findChild<ModernCanvasLayout*>()->state().rightPaneVisible);
        m_window->resize(width, 750);
        // No narrower than the content's own minimum of 960.
        QTRY_COMPARE(m_window->width(), std::max(width, 960));
        ModernCanvasLayout* canvas = m_content->findChild<ModernCanvasLayout*>();
        QVERIFY(canvas);

        auto frameIn = [canvas](const QWidget* widget) { return QRect(widget->mapTo(canvas, QPoint()), widget->size()); };
        const QRect main = frameIn(m_content->findChild<MainWorkspaceColumn*>());
        const QRect sidebar = frameIn(canvas->layerWidget(ModernCanvasLayout::Sidebar));
        const QRect inspector = frameIn(canvas->layerWidget(ModernCanvasLayout::Inspector));
        QVERIFY(canvas->layerWidget(ModernCanvasLayout::Inspector)->isVisible());
        QVERIFY2(main.left() > sidebar.right(), qPrintable(QStringLiteral("main %1, sidebar ends at %2").arg(main.left()).arg(sidebar.right())));
        QVERIFY2(main.right() < inspector.left(),
                 qPrintable(QStringLiteral("main ends at %1, inspector at %2").arg(main.right()).arg(inspector.left())));
        QVERIFY(main.width() >= ModernCanvasLayout::mainColumnMinimumWidth);
    }

    // Opening the inspector, or a workspace that needs more room, squeezes the side panels instead
    // of widening the window.
    void theWindowsMinimumWidthDoesNotFollowThePanes()
    {
        showWindow();
        m_content->frame()->setRightPane(RightPane::none);
        QTRY_VERIFY(!m_content->findChild<ModernCanvasLayout*>()->state().rightPaneVisible);
        QCOMPARE(m_content->minimumWidth(), 960);
        m_window->resize(900, 750);
        QTRY_COMPARE(m_window->width(), 960);
        m_content->frame()->setRightPane(RightPane::activity);
        QTRY_VERIFY(m_content->findChild<ModernCanvasLayout*>()->state().rightPaneVisible);
        QCOMPARE(m_content->minimumWidth(), 960);
        QTest::qWait(0);
        QCOMPARE(m_window->width(), 960);
    }

    // The top control row lies over the main column while the inspector is closed: the window's
    // inline status then sits below the row instead of covering its buttons.
    void theInlineStatusKeepsClearOfTheTopControls()
    {
        showWindow();
        m_content->frame()->setRightPane(RightPane::none);
        ModernCanvasLayout* canvas = m_content->findChild<ModernCanvasLayout*>();
        QTRY_VERIFY(!canvas->state().rightPaneVisible);
        m_content->frame()->statusLine()->show(QStringLiteral("Saved."), TrustSeverity::info);
        auto* column = m_content->findChild<MainWorkspaceColumn*>();
        QVERIFY(column->inlineStatusBanner());
        auto frameIn = [canvas](const QWidget* widget) { return QRect(widget->mapTo(canvas, QPoint()), widget->size()); };
        const QRect controls = frameIn(canvas->layerWidget(ModernCanvasLayout::TopControls));
        QVERIFY(KavoCanvasGlyphStripOverlapsMainKey::value(column));
        QTRY_VERIFY(frameIn(column->inlineStatusBanner()).top() > controls.bottom());

        // Beside the open inspector the column is clear of the row, and the banner goes back to its top.
        m_content->frame()->setRightPane(RightPane::activity);
        QTRY_COMPARE(column->inlineStatusBanner()->y(), 8);
    }

    // The modern layout's tab row floating over the column's top: the banner shows below it.
    void theInlineStatusKeepsBelowTheTabRow()
    {
        MainWorkspaceColumn column;
        column.resize(600, 400);
        column.setWindowLayout(KavoLayout::Modern);
        column.setReduceMotion(true);
        column.show();
        column.setInlineStatus(InlineStatusBanner::Status{QStringLiteral("Saved."), TrustSeverity::info}, {});
        QVERIFY(column.inlineStatusBanner());
        QTRY_COMPARE(column.inlineStatusBanner()->y(), 8);
        CanvasInspectorCover::setTop(&column, 62);
        QTRY_COMPARE(column.inlineStatusBanner()->y(), 62 + 8);
        CanvasInspectorCover::setTop(&column, 0);
        QTRY_COMPARE(column.inlineStatusBanner()->y(), 8);
    }

private:
    void showWindow()
    {
        m_window = std::make_unique<QMainWindow>();
        m_content = new ContentView(m_backend.get(), m_appState.get(), nullptr, nullptr);
        m_window->setCentralWidget(m_content);
        m_window->resize(1100, 750);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<QMainWindow> m_window;
    ContentView* m_content = nullptr;
};

KAVO_X11_TEST(TestMainWindowColumnsFit)
#include "TestMainWindowColumnsFit.moc"
