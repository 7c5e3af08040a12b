#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/EffectiveAppearance.h"
#include "design/KavoLayout.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "design/TopControlButtons.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/MainToolbarBinding.h"
#include "window/MainWindowFrame.h"
#include "window/MainToolbar.h"
#include "window/MainWindowLayoutHost.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <memory>

// The main window's toolbar leaves no empty band over the columns: in a window with a menu bar
// it stands in the bar's trailing corner, and on its own it takes room only while it shows something.
class TestMainWindowToolbarRow : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        m_backend = std::make_unique<PythonBackend>();
        m_appState = std::make_unique<AppState>();
    }

    void cleanup()
    {
        m_window.reset();
        m_backend.reset();
    }

    void theColumnsStartUnderTheMenuBar_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("classic") << "classic";
        QTest::newRow("modern") << "modern";
    }
    void theColumnsStartUnderTheMenuBar()
    {
        QFETCH(QString, layout);
        UserDefaults::standard().setValue(KavoLayoutStorage::key, layout);
        ContentView* content = showInMainWindow();
        QCOMPARE(content->findChild<MainWindowLayoutHost*>()->geometry().top(), 0);
        QCOMPARE(content->mapTo(m_window.get(), QPoint()).y(), m_window->menuBar()->geometry().bottom() + 1);
        MainToolbar* toolbar = content->frame()->toolbar()->mainToolbar();
        QVERIFY(toolbar->isInMenuBar());
        QCOMPARE(m_window->menuBar()->cornerWidget(Qt::TopRightCorner), toolbar);
        if (layout == QLatin1String("classic")) {
            // The top control row stays on screen, in the menu bar's row.
            QVERIFY(toolbar->isVisible());
            QVERIFY(toolbar->topControls()->isVisible());
            auto controls = [toolbar, this] {
                return QRect(toolbar->topControls()->mapTo(m_window.get(), QPoint()), toolbar->topControls()->size());
            };
            // The bar places its corner widget on a later layout pass than the row takes its size.
            const auto where = [&controls, this] {
                const QRect bar = m_window->menuBar()->geometry(), row = controls();
                return QStringLiteral("row %1,%2 %3x%4 in bar %5,%6 %7x%8")
                    .arg(row.x()).arg(row.y()).arg(row.width()).arg(row.height())
                    .arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height());
            };
            QTRY_VERIFY2(!controls().isEmpty() && m_window->menuBar()->geometry().contains(controls()), qPrintable(where()));
        } else {
            QVERIFY(!toolbar->isVisible()); // no subagent running: nothing to show
        }
        // Switching the layout moves the control row between the menu bar and the canvas.
        UserDefaults::standard().setValue(KavoLayoutStorage::key,
                                          layout == QLatin1String("classic") ? QStringLiteral("modern") : QStringLiteral("classic"));
        QTRY_COMPARE(toolbar->isVisible(), layout == QLatin1String("modern"));
        QCOMPARE(content->findChild<MainWindowLayoutHost*>()->geometry().top(), 0);
    }

    void aToolbarWithoutAMenuBarTakesRoomOnlyWithContent()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        m_window.reset();
        auto content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, nullptr);
        content->resize(1100, 700);
        content->show();
        QVERIFY(QTest::qWaitForWindowExposed(content.get()));
        QVERIFY(!content->frame()->toolbar()->mainToolbar()->isInMenuBar());
        QVERIFY(!content->frame()->toolbar()->mainToolbar()->isVisible());
        QTRY_COMPARE(content->findChild<MainWindowLayoutHost*>()->geometry().top(), 0);
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("classic"));
        QTRY_VERIFY(content->frame()->toolbar()->mainToolbar()->isVisible());
        QTRY_COMPARE(content->findChild<MainWindowLayoutHost*>()->geometry().top(), MainToolbar::height);
    }

    void theToolbarGoesWithItsView()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("classic"));
        ContentView* content = showInMainWindow();
        QPointer<MainToolbar> toolbar = content->frame()->toolbar()->mainToolbar();
        QVERIFY(toolbar->isInMenuBar());
        delete content;
        QVERIFY(!toolbar);
        QVERIFY(!m_window->menuBar()->cornerWidget(Qt::TopRightCorner));
    }

    // The inbox button's icon is tinted in the theme's ink: it follows a switch of look.
    void theRowFollowsTheLook()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        ThemePackLoader loader;
        EffectiveAppearance appearance(false);
        appearance.setSystemAppearance(KavoAppearance::Light);
        ThemeController controller(loader, nullptr, &appearance);
        ContentView* content = showInMainWindow();
        auto inboxTint = [content] {
            auto* inbox = content->findChild<QToolButton*>(QStringLiteral("onMyMind"));
            return inbox ? inbox->property("tint").value<QColor>() : QColor();
        };
        QTRY_COMPARE(inboxTint(), controller.theme().ink.primary);
        const QColor lightInk = controller.theme().ink.primary;
        appearance.setSystemAppearance(KavoAppearance::Dark);
        QTRY_VERIFY(controller.theme().ink.primary != lightInk);
        // The row is rebuilt on the turn after the change.
        QCoreApplication::processEvents();
        QCOMPARE(inboxTint(), controller.theme().ink.primary);
        m_window.reset();
    }

private:
    ContentView* showInMainWindow()
    {
        m_window = std::make_unique<QMainWindow>();
        m_window->menuBar()->addMenu(QStringLiteral("File"));
        auto* content = new ContentView(m_backend.get(), m_appState.get(), nullptr, nullptr);
        m_window->setCentralWidget(content);
        m_window->resize(1100, 750);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qFatal("the main window did not come on screen");
        QCoreApplication::processEvents();
        return content;
    }

    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<QMainWindow> m_window;
};

KAVO_X11_TEST(TestMainWindowToolbarRow)
#include "TestMainWindowToolbarRow.moc"
