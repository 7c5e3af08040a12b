#include "activity/ActivityFeedRow.h"
#include "activity/ActivityFeedView.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandinWindow.h"
#include "window/ConversationListLoader.h"
#include "window/MainWindowFrame.h"
#include "window/ReadyBootstrap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

// The Activity pane's feed as it shows in the inspector column.
ActivityFeedView* shownFeed(QWidget* window)
{
    for (ActivityFeedView* feed : window->findChildren<ActivityFeedView*>())
        if (feed->isVisible())
            return feed;
    return nullptr;
}

// The toolbar's button that shows and hides the Activity pane.
QAbstractButton* activityButton(QWidget* window)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName().startsWith(QLatin1String("Activity Feed")))
            return button;
    return nullptr;
}

} // namespace

// Escape in the Activity pane closes it, from its list, its search field or a row's menu, and the
// keys stay in the window: what is typed next goes where the keys were before the pane had them.
class TestActivityEscapeKeepsTheKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ContentViewStandin::prepareClass();
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(m_backend);
        // A model is set up: the chat is not covered by the question to set one up.
        const QJsonObject setUp{{"llm_setup_complete", true}};
        QCOMPARE(ContentViewStandin::fetchReply(*m_backend, "POST", QStringLiteral("preferences"), setUp).status, 200);
    }

    void cleanupTestCase()
    {
        m_backend->stop();
        m_backend.reset();
        UserDefaults::standard().remove(KavoLayoutStorage::key);
        ContentViewStandin::finishClass();
    }

    void theKeysStayInTheWindow_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<QString>("from");
        QTest::newRow("opened by its command, Escape from the list") << false << "list";
        QTest::newRow("opened by its button, Escape from the list") << true << "list";
        QTest::newRow("Escape from the search field") << false << "search";
        QTest::newRow("Escape from a row's menu, then from the list") << true << "menu";
    }
    void theKeysStayInTheWindow()
    {
        QFETCH(bool, byButton);
        QFETCH(QString, from);
        // The search field shows in the classic layout.
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("classic"));
        ContentViewStandin::MainWindow window(m_backend.get(), {1280, 820});
        ContentView* content = window.content();
        QVERIFY(content);
        QVERIFY(QTest::qWaitFor([content] { return content->readyBootstrap()->didRun() && content->listLoader()->loadedOnce(); },
                                15000));
        QVERIFY(QTest::qWaitForWindowActive(content->window()));
        DropTextView* field = content->chatView()->inputBar()->textView()->textView();
        QTRY_VERIFY_WITH_TIMEOUT(field->isVisible(), 10000);
        field->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);

        if (content->frame()->rightPane() != RightPane::none)
            content->frame()->setRightPane(RightPane::none);
        if (byButton) {
            QAbstractButton* button = activityButton(content->window());
            QVERIFY(button);
            button->click();
        } else {
            AppCommands::invoke(window.appState.commands()->onToggleActivityPane);
        }
        ActivityFeedView* feed = nullptr;
        QTRY_VERIFY((feed = shownFeed(content->window())));
        // A chat turn of the stand-in's own shows in the feed as agent activity.
        const QJsonObject turn{{"text", "hello"}, {"thread_id", "t-activity-escape"}};
        QCOMPARE(ContentViewStandin::fetchReply(*m_backend, "POST", QStringLiteral("send"), turn).status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(!feed->rows().isEmpty() && feed->rows().first()->isVisible(), 15000);

        // The keys go into the pane from the message field, as Tab takes them there.
        QWidget* inPane = nullptr;
        if (from == QLatin1String("search"))
            inPane = feed->filterField();
        else
            inPane = feed->rows().first();
        QVERIFY(inPane->isVisible());
        inPane->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(QApplication::focusWidget() && (QApplication::focusWidget() == inPane || inPane->isAncestorOf(QApplication::focusWidget())));
        if (from == QLatin1String("menu")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
            QTest::keyClick(menu, Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            // The menu's window gives the window system's focus back to the main window.
            content->window()->activateWindow();
            QTRY_COMPARE(QGuiApplication::focusWindow(), content->window()->windowHandle());
            QTRY_VERIFY(QApplication::focusWidget() && feed->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(content->frame()->rightPane(), RightPane::none);
        // Once the pane has gone, what is typed goes where the keys were.
        QTRY_VERIFY(!shownFeed(content->window()));
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("next"));
        QTRY_VERIFY(field->toPlainText().endsWith(QLatin1String("next")));
        field->clear();
    }

private:
    std::unique_ptr<PythonBackend> m_backend;
};

KAVO_TEST(TestActivityEscapeKeepsTheKeys)
#include "TestActivityEscapeKeepsTheKeys.moc"
