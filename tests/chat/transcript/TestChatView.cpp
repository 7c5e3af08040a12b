#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/KnowledgeCitationChipsView.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/bubbles/VaultCitationChipsView.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/composer/HeroComposerLayout.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatFindBar.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "chat/transcript/ChatEmptyState.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "chat/transcript/NoModelConfiguredOverlay.h"
#include "chat/transcript/StatusStripFrame.h"
#include "chat/transcript/TurnStatusStrips.h"
#include "design/CanvasInspectorCover.h"
#include "design/EffectiveAppearance.h"
#include "design/KavoLayout.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "platform/Notifications.h"
#include "platform/WallClock.h"
#include "support/CanvasColumns.h"
#include "support/ChatFixtures.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A narrow main window around `view` whose Activity pane (no width range of its own, its content
// 320 wide) floats over the chat column.
struct ActivityPaneCanvas
{
    WorkspacePaneCanvas window;
    ModernCanvasLayout canvas;

    ActivityPaneCanvas(ChatView* view, KavoLayout layout)
        : window(activityPane(view))
        , canvas(window.columns, window.state, {})
    {
        canvas.resize(960, 600);
        KavoLayoutEnvironment::setLayout(&canvas, layout);
    }
    bool showFloating()
    {
        canvas.show();
        return QTest::qWaitForWindowExposed(&canvas) && !canvas.currentMetrics().docked;
    }
    QWidget* pane() const { return canvas.layerWidget(ModernCanvasLayout::Inspector); }
    int right(const QWidget* widget) const { return widget->mapTo(&canvas, QPoint(widget->width(), 0)).x(); }

private:
    static WorkspacePaneCanvas activityPane(ChatView* view)
    {
        WorkspacePaneCanvas window = workspacePaneCanvas(view);
        window.state.inspectorWidthRange.reset();
        window.state.auxiliaryMinWidth = 320;
        window.state.sidebarMinWidth = 260;
        return window;
    }
};

ChatMessage hiddenMessage()
{
    ChatMessage idle(QStringLiteral("IDLE_SKIP"), false, BubbleType::agent);
    return idle;
}

// A loopback port nobody listens on.
QUrl closedPortURL()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// The chat screen in a window of its own, as the main window shows it.
struct ChatScreen
{
    explicit ChatScreen(BackendEndpoint* endpoint, const QString& threadID = QStringLiteral("view-1"))
        : view(new ChatView(endpoint, threadID, &model, &state, &window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(820, 640);
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    ChatViewModel model;
    AppState state;
    QWidget window;
    ChatView* view;
};

const QString kLongReply = QStringLiteral(
    "Here is a small parser and a table of what it accepts.\n\n"
    "```python\n"
    "def parse(line: str) -> dict:\n"
    "    key, _, value = line.partition(\"=\")\n"
    "    return {key.strip(): value.strip()}\n"
    "```\n\n"
    "| Input | Result | Notes |\n"
    "|---|---|---|\n"
    "| `a=1` | `{'a': '1'}` | plain |\n"
    "| `b = two` | `{'b': 'two'}` | spaces trimmed |\n"
    "| `c` | `{'c': ''}` | no value |\n\n"
    "It keeps **everything after the first** `=` as the value.");

} // namespace

class TestChatView : public QObject
{
    Q_OBJECT

    // A stand-in that answers that no model is configured, and an endpoint ready on it.
    static bool startWithoutModel(StandinBackend& backend, StaticBackendEndpoint& endpoint)
    {
        if (!backend.start() || !LiveChat::postPreferences(backend, {{QStringLiteral("llm_setup_complete"), false}}))
            return false;
        endpoint.setReady(backend.baseUrl(), backend.token());
        return true;
    }

private:
    static ChatMessage message(const QString& text, bool isUser, BubbleType type = BubbleType::agent)
    {
        return ChatMessage(text, isUser, isUser ? BubbleType::user : type);
    }

private slots:
    void heroLayoutFollowsTheVisibleMessages_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("hero");
        const int modern = int(KavoLayout::Modern);
        const int classic = int(KavoLayout::Classic);
        const ChatMessage note = message(QStringLiteral("Heard in passing (recorded, not authoritative)\nBuy milk"), true);
        const ChatMessage emptyNote = message(QStringLiteral("recorded, not authoritative"), true);
        QTest::newRow("empty") << modern << QList<ChatMessage>{} << false << true;
        QTest::newRow("only hidden") << modern << QList<ChatMessage>{hiddenMessage(), hiddenMessage()} << false << true;
        QTest::newRow("one agent reply") << modern << QList<ChatMessage>{message(QStringLiteral("Welcome"), false)} << false << true;
        QTest::newRow("two agent replies")
            << modern << QList<ChatMessage>{message(QStringLiteral("a"), false), message(QStringLiteral("b"), false)} << false << false;
        QTest::newRow("a user message") << modern << QList<ChatMessage>{message(QStringLiteral("hi"), true)} << false << false;
        QTest::newRow("a user note alone") << modern << QList<ChatMessage>{note} << false << true;
        QTest::newRow("an empty note does not count")
            << modern << QList<ChatMessage>{emptyNote, message(QStringLiteral("ok"), false)} << false << true;
        QTest::newRow("classic never") << classic << QList<ChatMessage>{} << false << false;
        QTest::newRow("editing never") << modern << QList<ChatMessage>{} << true << false;
    }
    void heroLayoutFollowsTheVisibleMessages()
    {
        QFETCH(int, layout);
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(bool, editing);
        QFETCH(bool, hero);
        QCOMPARE(ChatView::showsHeroComposer(KavoLayout(layout), messages, editing), hero);
    }

    void heroGreetingFollowsTheClock_data()
    {
        QTest::addColumn<QTime>("before");
        QTest::addColumn<QTime>("after");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("now");
        QTest::newRow("into the afternoon") << QTime(11, 59) << QTime(12, 0) << "Good morning" << "Good afternoon";
        QTest::newRow("into the evening") << QTime(16, 59) << QTime(17, 0) << "Good afternoon" << "Good evening";
        QTest::newRow("late") << QTime(21, 59) << QTime(22, 0) << "Good evening" << "Still up?";
    }
    // A new conversation left open for hours greets by the time it is now, not when it was made.
    void heroGreetingFollowsTheClock()
    {
        QFETCH(QTime, before);
        QFETCH(QTime, after);
        QFETCH(QString, then);
        QFETCH(QString, now);
        const QDate day(2026, 3, 2);
        WallClock::shared().setOverride(QDateTime(day, before));
        const auto restore = qScopeGuard([] { WallClock::shared().setOverride(std::nullopt); });
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        ChatView view(&endpoint, QStringLiteral("greeting-1"), &model, &state);
        QCOMPARE(view.heroLayout()->greetingLabel()->text(), then);
        WallClock::shared().setOverride(QDateTime(day, after));
        QCOMPARE(view.heroLayout()->greetingLabel()->text(), now);
    }

    void motionAnimationFollowsThePreference()
    {
        QCOMPARE(ChatView::motionAnimation(QStringLiteral("calm"), false), MotionAnimation::linear(0.08));
        QCOMPARE(ChatView::motionAnimation(QStringLiteral("vivid"), true), MotionAnimation::linear(0.08));
        QCOMPARE(ChatView::motionAnimation(QStringLiteral("vivid"), false), MotionAnimation::spring(0.425, 0.95));
        QCOMPARE(ChatView::motionAnimation(QStringLiteral("standard"), false), MotionAnimation::spring(0.34, 1.0));
        QCOMPARE(ChatView::motionAnimation(QStringLiteral("Vivid"), false), MotionAnimation::spring(0.34, 1.0));
    }

    void grantedFolderRetryMessageAbbreviatesHome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inside home") << QStringLiteral("/home/ada/Projects/x") << QStringLiteral("~/Projects/x");
        QTest::newRow("home itself") << QStringLiteral("/home/ada") << QStringLiteral("~");
        QTest::newRow("a sibling prefix") << QStringLiteral("/home/adam/x") << QStringLiteral("/home/adam/x");
        QTest::newRow("outside") << QStringLiteral("/srv/data") << QStringLiteral("/srv/data");
    }
    void grantedFolderRetryMessageAbbreviatesHome()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(ChatView::grantedFolderRetryMessage(path, QStringLiteral("/home/ada")),
                 QStringLiteral("I've granted access to ") + shown + QStringLiteral(". Please try that again."));
    }

    void backgroundFollowsLayoutAndTheme()
    {
        QCOMPARE(ChatView::backgroundKind(KavoLayout::Modern, true), ChatView::Background::None);
        QCOMPARE(ChatView::backgroundKind(KavoLayout::Classic, true), ChatView::Background::Paper);
        QCOMPARE(ChatView::backgroundKind(KavoLayout::Classic, false), ChatView::Background::Plain);
    }

    void appearInstallsTheHooksAndDisappearRemovesVoice()
    {
        StaticBackendEndpoint endpoint;
        ChatScreen screen(&endpoint);
        QVERIFY(!screen.state.commands()->onToggleSearch);
        QVERIFY(screen.show());
        QVERIFY(screen.view->hasAppeared());
        QCOMPARE(screen.state.chatViewModel.data(), static_cast<QObject*>(&screen.model));
        QVERIFY(screen.state.commands()->onToggleSearch);
        QVERIFY(screen.state.commands()->onToggleVoice);

        // The application's find command opens the bar, then closes it and clears the text.
        QVERIFY(!screen.view->findBar()->isVisible());
        AppCommands::invoke(screen.state.commands()->onToggleSearch);
        QVERIFY(screen.view->findBar()->isVisible());
        QTest::keyClicks(screen.view->findBar()->field(), QStringLiteral("needle"));
        QCOMPARE(screen.view->messageList()->find()->searchText(), QStringLiteral("needle"));
        AppCommands::invoke(screen.state.commands()->onToggleSearch);
        QVERIFY(!screen.view->findBar()->isVisible());
        QVERIFY(screen.view->messageList()->find()->searchText().isEmpty());

        // Ctrl+F does the same from inside the screen.
        screen.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen.window));
        screen.view->inputBar()->setFocus();
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : screen.view;
        QTest::keySequence(focus, QKeySequence::Find);
        QVERIFY(screen.view->findBar()->isVisible());

        screen.view->hide();
        QVERIFY(!screen.view->hasAppeared());
        QVERIFY(!screen.state.commands()->onToggleVoice);
        QVERIFY(screen.state.commands()->onToggleSearch); // stays until another chat screen appears
    }

    // A pane floating over the column's right part leaves the composer's buttons beside it, within
    // reach of the pointer, under the transcript and in a new chat's hero, and under the
    // transcript its field the room up to the pane; docked beside the column, the composer takes
    // the whole width again.
    void composerKeepsClearOfAFloatingPane_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("hero");
        QTest::newRow("under the transcript") << int(KavoLayout::Classic) << false;
        QTest::newRow("in the hero") << int(KavoLayout::Modern) << true;
    }
    void composerKeepsClearOfAFloatingPane()
    {
        QFETCH(int, layout);
        QFETCH(bool, hero);
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        auto* view = new ChatView(&endpoint, QStringLiteral("cover-1"), &model, &state);
        ActivityPaneCanvas window(view, KavoLayout(layout));
        QVERIFY(window.showFloating());
        ModernCanvasLayout& canvas = window.canvas;
        QWidget* pane = window.pane();
        ChatInputBar* bar = view->inputBar();
        QTRY_VERIFY(bar->isVisible() && pane->isVisible());
        QTRY_COMPARE(view->heroLayout()->isVisible(), hero);
        const auto right = [&canvas](QWidget* w) { return w->mapTo(&canvas, QPoint(w->width(), 0)).x(); };
        for (QWidget* button : {static_cast<QWidget*>(bar->micButton()), static_cast<QWidget*>(bar->sendButton())})
            QTRY_VERIFY2(button->isVisible() && right(button) < pane->geometry().left(),
                         qPrintable(QStringLiteral("%1 ends at x %2, the pane starts at x %3")
                                        .arg(button->objectName())
                                        .arg(right(button))
                                        .arg(pane->geometry().left())));
        // The field takes the room up to the pane, the bar's clear padding lying under it.
        if (!hero)
            QTRY_COMPARE(right(bar->inputRow()), right(view) - CanvasInspectorCover::coveredRight(view));
        canvas.resize(1800, 700);
        QTRY_VERIFY(canvas.currentMetrics().docked);
        QTRY_COMPARE(view->heroLayout()->coveredRight(), 0);
        if (!hero)
            QTRY_COMPARE(right(bar), view->mapTo(&canvas, QPoint(view->width(), 0)).x() - 12);
    }

    // The interrupted reply's Retry and Dismiss stay beside a pane floating over the column's right
    // part; docked beside the column, the strip takes the whole width again.
    void turnStatusStripsKeepClearOfAFloatingPane()
    {
        StaticBackendEndpoint endpoint;
        endpoint.setReady(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        ChatViewModel model;
        AppState state;
        auto* view = new ChatView(&endpoint, QStringLiteral("cover-2"), &model, &state);
        ActivityPaneCanvas window(view, KavoLayout::Modern);
        model.setMessages({userMessage(QStringLiteral("A question"))});
        model.setInterruptedStripVisible(true);
        QVERIFY(window.showFloating());
        TurnStatusStrips* strips = view->statusStrips();
        QTRY_VERIFY(strips->interruptedStrip() && strips->interruptedStrip()->isVisible() && window.pane()->isVisible());
        for (QWidget* button : {static_cast<QWidget*>(strips->retryButton()), static_cast<QWidget*>(strips->dismissButton())})
            QTRY_VERIFY2(button->isVisible() && window.right(button) < window.pane()->geometry().left(),
                         qPrintable(QStringLiteral("%1 ends at x %2, the pane starts at x %3")
                                        .arg(button->accessibleName())
                                        .arg(window.right(button))
                                        .arg(window.pane()->geometry().left())));
        window.canvas.resize(1800, 700);
        QTRY_VERIFY(window.canvas.currentMetrics().docked);
        QTRY_COMPARE(window.right(strips->interruptedStrip()), window.right(view));
    }

    // The "No AI model configured" cover lies over the whole chat, but its title and text wrap
    // whole in the part a floating pane leaves free, its button there too, or where the free part
    // is narrower than the button, reaching under the pane from it; docked beside the column, they
    // centre in the whole width again.
    void noModelCoverKeepsClearOfAFloatingPane_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("buttonFits");
        QTest::newRow("first-launch window") << 960 << true;
        QTest::newRow("a low scaled screen") << 911 << true;
        QTest::newRow("a smaller screen") << 845 << true;
        QTest::newRow("narrower than the button") << 820 << false;
    }
    void noModelCoverKeepsClearOfAFloatingPane()
    {
        QFETCH(int, width);
        QFETCH(bool, buttonFits);
        StandinBackend backend;
        StaticBackendEndpoint endpoint;
        QVERIFY2(startWithoutModel(backend, endpoint), qPrintable(backend.standardError()));
        ChatViewModel model;
        AppState state;
        auto* view = new ChatView(&endpoint, QStringLiteral("cover-3"), &model, &state);
        ActivityPaneCanvas window(view, KavoLayout::Modern);
        window.canvas.resize(width, 600);
        QVERIFY(window.showFloating());
        NoModelConfiguredOverlay* cover = view->noModelOverlay();
        QTRY_VERIFY_WITH_TIMEOUT(cover->isVisible() && window.pane()->isVisible(), 10000);
        QCOMPARE(cover->geometry(), view->rect());
        QWidget* pane = window.pane();
        QTRY_COMPARE(pane->geometry(), window.canvas.currentFrames().rect[ModernCanvasLayout::Inspector].toRect());
        const auto textEnd = [&window](const QLabel* label) {
            return label->mapTo(&window.canvas, label->contentsRect().topRight()).x();
        };
        for (QLabel* label : {cover->titleLabel(), cover->bodyLabel()}) {
            QTRY_VERIFY2(textEnd(label) < pane->geometry().left() && label->height() >= label->heightForWidth(label->width()),
                         qPrintable(QStringLiteral("\"%1\" ends at x %2 (%3 high, %4 wanted), the pane starts at x %5")
                                        .arg(label->accessibleName().isEmpty() ? label->text() : label->accessibleName())
                                        .arg(textEnd(label))
                                        .arg(label->height())
                                        .arg(label->heightForWidth(label->width()))
                                        .arg(pane->geometry().left())));
            // Every word shows whole on a line of its own width.
            QTRY_VERIFY(label->contentsRect().width() >= QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("configured")));
        }
        QPushButton* button = cover->settingsButton();
        const int buttonEnd = buttonFits ? window.right(button) : button->mapTo(&window.canvas, button->rect().center()).x();
        QVERIFY2(button->isVisible() && buttonEnd < pane->geometry().left(),
                 qPrintable(QStringLiteral("the button reaches x %1, the pane starts at x %2").arg(buttonEnd).arg(pane->geometry().left())));
        window.canvas.resize(1800, 700);
        QTRY_VERIFY(window.canvas.currentMetrics().docked);
        QTRY_COMPARE(cover->contentsMargins().right(), 0);
        QTRY_COMPARE(window.right(cover->titleLabel()), window.right(view) - cover->layout()->contentsMargins().right());
        QCOMPARE(cover->bodyLabel()->contentsMargins(), QMargins(40, 0, 40, 0));
    }

    // The cover hides the chat from Tab as from sight: the keys left in the composer stay there
    // (typing goes on where it was), and Tab from there goes to the cover's button, never to
    // what it hides.
    void noModelCoverKeepsTheKeysOnWhatShows()
    {
        StandinBackend backend;
        StaticBackendEndpoint endpoint;
        QVERIFY2(startWithoutModel(backend, endpoint), qPrintable(backend.standardError()));
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* beside = new QPushButton(QStringLiteral("Beside"), &window);
        row->addWidget(beside);
        auto* view = new ChatView(&endpoint, QStringLiteral("cover-keys"), &model, &state, &window);
        row->addWidget(view, 1);
        window.resize(960, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* field = view->inputBar()->textView()->textView();
        field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(field->hasFocus());
        NoModelConfiguredOverlay* cover = view->noModelOverlay();
        QTRY_VERIFY_WITH_TIMEOUT(cover->isVisible(), 10000);
        QVERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(cover->settingsButton()->hasFocus());
        QStringList landed;
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::qWait(0);
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now);
            QVERIFY2(!view->isAncestorOf(now) || cover->isAncestorOf(now),
                     qPrintable(QStringLiteral("Tab landed under the cover on %1").arg(now->metaObject()->className())));
            landed << now->metaObject()->className();
        }
        QVERIFY2(landed.contains(QStringLiteral("QPushButton")), qPrintable(landed.join(QLatin1Char(' '))));
    }

    void turnStatusStripsKeepBelowTheTabRow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("tabs");
        QTest::newRow("tabs over a column beside the pane") << 1800 << true;
        QTest::newRow("tabs over a column under the pane") << 960 << true;
        QTest::newRow("no tabs beside the pane") << 1800 << false;
    }

    // The conversation tab row floats over the column's top: the interrupted reply's text and
    // buttons start below it, wherever the pane is.
    void turnStatusStripsKeepBelowTheTabRow()
    {
        QFETCH(int, width);
        QFETCH(bool, tabs);
        StaticBackendEndpoint endpoint;
        endpoint.setReady(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        ChatViewModel model;
        AppState state;
        auto* view = new ChatView(&endpoint, QStringLiteral("tabs-1"), &model, &state);
        WorkspacePaneCanvas window = workspacePaneCanvas(view);
        window.state.inspectorWidthRange.reset();
        window.state.auxiliaryMinWidth = 320;
        window.state.sidebarMinWidth = 260;
        window.state.showsBranchTabs = tabs;
        window.columns.branchTabs->setFixedSize(260, 40);
        ModernCanvasLayout canvas(window.columns, window.state, {});
        canvas.resize(width, 700);
        KavoLayoutEnvironment::setLayout(&canvas, KavoLayout::Modern);
        model.setMessages({userMessage(QStringLiteral("A question"))});
        model.setInterruptedStripVisible(true);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        QCOMPARE(canvas.currentMetrics().docked, width > 1000);
        TurnStatusStrips* strips = view->statusStrips();
        QTRY_VERIFY(strips->interruptedStrip() && strips->interruptedStrip()->isVisible());
        const auto top = [&canvas](const QWidget* w) { return w->mapTo(&canvas, QPoint(0, 0)).y(); };
        QWidget* row = canvas.layerWidget(ModernCanvasLayout::BranchTabs);
        if (!tabs) {
            QTRY_COMPARE(top(strips->interruptedStrip()), top(view));
            return;
        }
        QTRY_VERIFY(row->isVisible());
        const int below = row->mapTo(&canvas, QPoint(0, row->height())).y();
        for (QWidget* part : {static_cast<QWidget*>(strips->interruptedStrip()), static_cast<QWidget*>(strips->retryButton())})
            QTRY_VERIFY2(top(part) >= below, qPrintable(QStringLiteral("%1 starts at y %2, the tab row ends at y %3")
                                                             .arg(part->objectName())
                                                             .arg(top(part))
                                                             .arg(below)));
    }

    // A new chat of the modern layout shows the hero, not the transcript: the transcript's empty
    // state is built when the transcript first shows, and then shows as before.
    void emptyStateIsBuiltWhenTheTranscriptFirstShows()
    {
        StaticBackendEndpoint endpoint;
        ChatScreen screen(&endpoint);
        KavoLayoutEnvironment::setLayout(&screen.window, KavoLayout::Modern);
        QVERIFY(screen.show());
        QVERIFY(screen.view->heroLayout()->isVisible());
        QVERIFY(!screen.view->emptyState());

        KavoLayoutEnvironment::setLayout(&screen.window, KavoLayout::Classic);
        QVERIFY(!screen.view->heroLayout()->isVisible());
        QVERIFY(screen.view->emptyState());
        QVERIFY(screen.view->messageList()->showsEmptyState());
        QTRY_VERIFY(screen.view->emptyState()->isVisible());
    }

    void replyChipsReachTheStateHub()
    {
        StaticBackendEndpoint endpoint;
        ChatScreen screen(&endpoint);
        std::optional<QVariantMap> opened;
        screen.state.commands()->onOpenKnowledgeLibrary = [&opened](const std::optional<QVariantMap>& request) {
            opened = request;
        };
        QVERIFY(screen.show());
        ChatMessage reply = message(QStringLiteral("Compare [[Roses]] with [Research > paper.pdf] p. 2."), false);
        reply.vaultInjectedNotes = {{"n-roses", "p1", "Roses"}};
        screen.model.setMessages({reply});
        screen.view->messageList()->reloadNow();
        MessageBubbleRow* row = screen.view->messageList()->messageRow(reply.id());
        auto* content = row ? qobject_cast<ChatTranscriptRowContent*>(row->content()) : nullptr;
        MessageBubble* bubble = content ? content->bubble() : nullptr;
        QVERIFY(bubble);
        QVERIFY(bubble->vaultChips() && bubble->knowledgeChips());

        bubble->vaultChips()->chips().first()->click();
        QCOMPARE(screen.state.vaultLibrarySearchPending(), std::optional(VaultLibrarySearchPending{"n-roses", "p1"}));
        bubble->knowledgeChips()->chips().first()->click();
        QVERIFY(opened);
        QCOMPARE(opened->value(QStringLiteral("slug")).toString(), QStringLiteral("research"));
    }

    void findBarCountsAndStepsThroughHits()
    {
        StaticBackendEndpoint endpoint;
        ChatScreen screen(&endpoint);
        QVERIFY(screen.show());
        screen.model.setMessages({message(QStringLiteral("apple pie"), true), message(QStringLiteral("apple tart"), false),
                                  message(QStringLiteral("pear"), true)});
        screen.view->toggleFindBar();
        QTest::keyClicks(screen.view->findBar()->field(), QStringLiteral("APPLE"));
        QTRY_COMPARE(screen.view->findBar()->caption()->text(), QStringLiteral("1 of 2"));
        QVERIFY(screen.view->findBar()->nextButton()->isVisible());
        QTest::mouseClick(screen.view->findBar()->nextButton(), Qt::LeftButton);
        QTRY_COMPARE(screen.view->findBar()->caption()->text(), QStringLiteral("2 of 2"));
        QTest::mouseClick(screen.view->findBar()->nextButton(), Qt::LeftButton);
        QTRY_COMPARE(screen.view->findBar()->caption()->text(), QStringLiteral("1 of 2"));
        QTest::mouseClick(screen.view->findBar()->closeButton(), Qt::LeftButton);
        QVERIFY(!screen.view->findBar()->isVisible());
        QVERIFY(screen.view->messageList()->find()->searchText().isEmpty());
    }

    void grantedFolderRetrySendsOnlyForThisIdleThread()
    {
        StaticBackendEndpoint endpoint;
        ChatScreen screen(&endpoint, QStringLiteral("grant-1"));
        QVERIFY(screen.show());
        ChatComposerController* composer = screen.view->composer();
        const QString home = QDir::homePath();
        auto post = [](const QString& thread, const QVariant& path) {
            Notifications::post(KavoNotification::grantedFolderAccess,
                                {{QStringLiteral("threadID"), thread}, {QStringLiteral("path"), path}});
            QTest::qWait(20);
        };

        post(QStringLiteral("other"), home + QStringLiteral("/Docs"));
        QVERIFY(!composer->sendInFlight());
        post(QStringLiteral("grant-1"), 42);
        QVERIFY(!composer->sendInFlight());

        composer->setInputText(QStringLiteral("typing"));
        post(QStringLiteral("grant-1"), home + QStringLiteral("/Docs"));
        QVERIFY(!composer->sendInFlight());
        QCOMPARE(composer->inputText(), QStringLiteral("typing"));

        composer->setInputText(QStringLiteral("  \n"));
        post(QStringLiteral("grant-1"), home + QStringLiteral("/Docs"));
        // The retry went out as a plain send (without a backend it fails and gives the text back).
        const QString retry = QStringLiteral("I've granted access to ~/Docs. Please try that again.");
        QTRY_VERIFY(composer->pendingTextSendSnapshot() == retry || composer->inputText() == retry);

        // After the screen is gone from view, the observer is gone too.
        screen.view->hide();
        QVERIFY(!screen.view->hasAppeared());
    }

    void noModelCoverFollowsTheProbe()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        QVERIFY(LiveChat::postPreferences(backend, {{QStringLiteral("llm_setup_complete"), false}}));
        ChatScreen screen(&endpoint);
        QVERIFY(!screen.view->noModelOverlay()->isVisible()); // no answer yet: no cover
        QVERIFY(screen.show());
        QTRY_VERIFY_WITH_TIMEOUT(screen.view->noModelOverlay()->isVisible(), 10000);
        QCOMPARE(screen.view->noModelOverlay()->geometry(), screen.view->rect());

        // While no model is configured, sending opens the model settings and keeps the text.
        int opened = 0;
        QObject context;
        Notifications::addObserver(KavoNotification::openLLMSettings, &context,
                                   [&opened](const Notification&) { ++opened; });
        screen.view->composer()->setInputText(QStringLiteral("hello"));
        screen.view->composer()->sendComposerMessage();
        QTRY_COMPARE(opened, 1);
        QCOMPARE(screen.view->composer()->inputText(), QStringLiteral("hello"));
    }

    void failedLoadBubbleRetriesWhenTapped()
    {
        StaticBackendEndpoint endpoint;
        endpoint.setReady(closedPortURL(), QStringLiteral("token"));
        ChatScreen screen(&endpoint, QStringLiteral("retry-1"));
        QVERIFY(screen.show());
        screen.model.connect(&endpoint, QStringLiteral("retry-1"));
        QTRY_VERIFY_WITH_TIMEOUT(screen.model.messages().size() == 1
                                     && ChatTranscriptRowContent::isLoadRetryMessage(screen.model.messages().first()),
                                 15000);
        ChatTranscriptRowContent* row = nullptr;
        QTRY_VERIFY((row = screen.view->messageList()->findChild<ChatTranscriptRowContent*>()) != nullptr
                    && row->offersRetry() && row->isVisible());

        // The backend is reachable now; one tap on the bubble loads the conversation.
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        endpoint.setReady(backend.baseUrl(), backend.token());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(screen.model.connectionState() == ConnectionState::connected(), 15000);
        QTRY_VERIFY(screen.model.messages().isEmpty());
        QVERIFY(!screen.model.sendError());
    }

    void messageFromTheComposerStreamsItsReply()
    {
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.01");
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(LiveChat::postPreferences(backend, {{QStringLiteral("llm_setup_complete"), true}}));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        ChatScreen screen(&endpoint, QStringLiteral("stream-1"));
        QVERIFY(screen.show());
        screen.model.connect(&endpoint, QStringLiteral("stream-1"));
        QTRY_VERIFY_WITH_TIMEOUT(screen.model.connectionState() == ConnectionState::connected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.view->preferenceProbe()->isProbing(), 10000);
        QVERIFY(!screen.view->noModelOverlay()->isVisible());

        ChatInputBar* bar = screen.view->inputBar();
        screen.view->composer()->setInputText(QStringLiteral("Hello from the composer"));
        QCOMPARE(bar->inputs().text, QStringLiteral("Hello from the composer"));
        QVERIFY(bar->inputs().onSend);
        bar->inputs().onSend();
        QVERIFY(screen.view->composer()->inputText().isEmpty()); // a plain send empties at once

        // The user message and then the streamed reply appear in the transcript.
        auto replyIndex = [&screen]() -> int {
            const QList<ChatMessage>& messages = screen.model.messages();
            for (int i = 0; i < messages.size(); ++i) {
                if (!messages[i].isUser() && messages[i].bubbleType == BubbleType::agent && !messages[i].isStreaming
                    && messages[i].text.contains(QStringLiteral("built-in reply")))
                    return i;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(replyIndex() >= 0 && screen.model.sendButtonState() == QStringLiteral("send"), 20000);
        const QList<ChatMessage> messages = screen.model.messages();
        QVERIFY(std::any_of(messages.begin(), messages.end(), [](const ChatMessage& m) {
            return m.isUser() && m.text == QStringLiteral("Hello from the composer");
        }));
        const ChatMessage reply = messages.at(replyIndex());
        QTRY_VERIFY(screen.view->messageList()->messageRow(reply.id()) != nullptr);
        QTRY_VERIFY(!screen.view->messageList()->rowRect(QStringLiteral("msg-") + reply.id().toString(QUuid::WithoutBraces).toUpper()).isEmpty());
        const QList<ChatTranscriptRowContent*> rows = screen.view->messageList()->findChildren<ChatTranscriptRowContent*>();
        QVERIFY(std::any_of(rows.begin(), rows.end(), [&reply](ChatTranscriptRowContent* row) {
            return row->isVisible() && row->message().id() == reply.id() && row->bubble()->isVisible();
        }));
        QVERIFY(!screen.view->composer()->sendInFlight());
        QVERIFY(!screen.view->isShowingHero());
    }

    void renders_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<bool>("conversation");
        for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
            const char* name = look == int(KavoAppearance::Dark) ? "dark" : "light";
            QTest::newRow(QByteArray(name).append("-empty").constData()) << look << false;
            QTest::newRow(QByteArray(name).append("-conversation").constData()) << look << true;
        }
    }
    void renders()
    {
        QFETCH(int, look);
        QFETCH(bool, conversation);
        ThemePackLoader loader;
        EffectiveAppearance appearance(false);
        appearance.setSystemAppearance(KavoAppearance(look));
        ThemeController controller(loader, nullptr, &appearance);
        StaticBackendEndpoint endpoint;
        ChatScreen screen(&endpoint);
        QVERIFY(screen.show());
        if (conversation) {
            QList<ChatMessage> messages;
            for (int turn = 0; turn < 6; ++turn) {
                messages << message(QStringLiteral("Question %1: how do I parse `key=value` lines?").arg(turn + 1), true);
                messages << message(kLongReply, false);
            }
            screen.model.setMessages(messages);
        }
        QTest::qWait(150);
        QVERIFY(conversation != screen.view->messageList()->showsEmptyState());
        const QString dir = qEnvironmentVariable("KAVO_VIEW_PNG_DIR");
        if (!dir.isEmpty()) {
            const QString name = QStringLiteral("%1/chatview-%2-%3.png")
                                     .arg(dir, look == int(KavoAppearance::Dark) ? QStringLiteral("dark") : QStringLiteral("light"),
                                          conversation ? QStringLiteral("conversation") : QStringLiteral("empty"));
            QVERIFY(screen.window.grab().save(name));
        }
    }
};

KAVO_TEST(TestChatView)
#include "TestChatView.moc"
