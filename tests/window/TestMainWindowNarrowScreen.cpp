#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/composer/DropTextView.h"
#include "chat/composer/HeroComposerLayout.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "design/ModernCanvasLayout.h"
#include "design/RightPane.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandin.h"
#include "window/ConversationSidebar.h"
#include "window/MainWindowFrame.h"
#include "window/MainWorkspaces.h"
#include "window/MainWorkspaceColumn.h"
#include "window/ReadyBootstrap.h"
#include "window/sidebar/SidebarColumnView.h"

#include <QList>
#include <QMainWindow>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace BackendTestSupport;

// The modern main window on small and large screens, with the real stand-in backend: the side
// panels keep their widths across workspace modes, and the empty conversation's composer takes
// the width offered to it.
class TestMainWindowNarrowScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        installInterpreter();
    }

    void cleanupTestCase() { PythonBackend::setTestHostOverride(std::nullopt); }

    void init()
    {
        ContentViewStandin::resetWindowState();
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        m_appState = std::make_unique<AppState>();
    }

    void cleanup()
    {
        m_window.reset();
        if (m_backend)
            m_backend->stop();
        m_backend.reset();
        m_appState.reset();
    }

    // A workspace whose navigator is wider than the conversation list widens the sidebar only
    // while it is shown: back in Chat the list has its width again and the inspector stays docked.
    void comingBackToChatGivesTheListItsWidth_data()
    {
        QTest::addColumn<QList<int>>("visited");
        QTest::newRow("vault") << QList<int>{int(MainWorkspaceMode::Vault)};
        QTest::newRow("library") << QList<int>{int(MainWorkspaceMode::Knowledge)};
        QTest::newRow("vault, then library")
            << QList<int>{int(MainWorkspaceMode::Vault), int(MainWorkspaceMode::Knowledge)};
    }
    void comingBackToChatGivesTheListItsWidth()
    {
        QFETCH(QList<int>, visited);
        showWindow(1024, 700);
        ModernCanvasLayout* canvas = m_content->findChild<ModernCanvasLayout*>();
        QWidget* sidebar = canvas->layerWidget(ModernCanvasLayout::Sidebar);
        QTRY_VERIFY(canvas->currentMetrics().docked);
        const int listWidth = sidebar->width();

        for (int mode : visited) {
            m_content->workspaces()->setMode(MainWorkspaceMode(mode));
            QTRY_VERIFY(m_content->sidebar()->column()->shownWidget()
                        == m_content->sidebar()->column()->column(
                            SidebarColumnView::columnFor(MainWorkspaceMode(mode), false)));
            QVERIFY(m_content->sidebar()->column()->shownWidget());
        }
        m_content->workspaces()->setMode(MainWorkspaceMode::Chat);
        QCOMPARE(m_content->sidebar()->column()->shownColumn(), SidebarColumnView::Column::chat);
        QTRY_VERIFY(canvas->state().rightPaneVisible);
        QTRY_COMPARE(sidebar->width(), listWidth);
        QVERIFY(canvas->currentMetrics().docked);
    }

    // The empty conversation's composer is as wide as the hero offers, up to the reading
    // measure, and shows its whole placeholder.
    void theHeroComposerTakesTheOfferedWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1024") << 1024;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1920") << 1920;
    }
    void theHeroComposerTakesTheOfferedWidth()
    {
        QFETCH(int, width);
        showWindow(width, 700);
        HeroComposerLayout* hero = m_content->chatView()->heroLayout();
        QVERIFY(hero);
        QTRY_VERIFY(hero->isVisible());
        QWidget* composer = hero->composer();
        const int measure = composer->maximumWidth(); // the theme's reading measure
        auto offered = [hero] { return hero->width() - 2 * 24 - hero->coveredRight(); };
        QTRY_COMPARE(composer->width(), std::min(measure, offered()));

        auto* field = composer->findChild<DropTextView*>();
        QVERIFY(field);
        QVERIFY(field->isVisible());
        const qreal margin = field->document()->documentMargin();
        QVERIFY2(field->fontMetrics().horizontalAdvance(field->placeholderString()) <= field->viewport()->width() - 2 * margin,
                 qPrintable(QStringLiteral("field %1 wide").arg(field->viewport()->width())));
    }

private:
    // The window at a size, the activity pane open beside the chat, as on a first launch.
    void showWindow(int width, int height)
    {
        ContentViewStandin::startReadyBackend(m_backend);
        m_window = std::make_unique<QMainWindow>();
        // Made inside the window, as the application makes it: its views read the layout there.
        m_content = new ContentView(m_backend.get(), m_appState.get(), nullptr, nullptr, m_window.get());
        m_window->setCentralWidget(m_content);
        m_window->resize(width, height);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_content->readyBootstrap()->didRun(), 15000);
        QTRY_COMPARE(m_window->width(), width);
        m_content->frame()->setRightPane(RightPane::activity);
        QTRY_VERIFY(m_content->findChild<ModernCanvasLayout*>()->state().rightPaneVisible);
    }

    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<QMainWindow> m_window;
    ContentView* m_content = nullptr;
};

KAVO_X11_TEST_ON_SCREEN(TestMainWindowNarrowScreen, 1920, 1080)
#include "TestMainWindowNarrowScreen.moc"
