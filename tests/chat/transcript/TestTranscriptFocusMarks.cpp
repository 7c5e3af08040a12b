#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/MessageActionRow.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "support/TabStopWalk.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A window whose focus can be moved on as Tab would, without pressing Tab in the composer.
class FocusMarksWindow : public QWidget
{
public:
    using QWidget::focusNextPrevChild;
};

} // namespace

// Every stop Tab meets in a conversation's chat screen, buttons included, marks its focus.
class TestTranscriptFocusMarks : public QObject
{
    Q_OBJECT
private slots:
    void everyStopAfterTheComposerIsMarked_data() { addAppearanceAndLayoutRows(); }
    void everyStopAfterTheComposerIsMarked()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        FocusMarksWindow window;
        auto* stack = new QVBoxLayout(&window);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSizeConstraint(QLayout::SetNoConstraint);
        auto* view = new ChatView(&endpoint, QStringLiteral("marks-1"), &model, &state, &window);
        stack->addWidget(view, 1);
        stack->addWidget(new QPushButton(QStringLiteral("Session status"), &window));
        KavoLayoutEnvironment::setLayout(&window, KavoLayout(layout));
        window.resize(820, 640);
        model.setMessages({ChatMessage(QStringLiteral("What is in my notes?"), true, BubbleType::user),
                           ChatMessage(QStringLiteral("Three notes mention apples."), false, BubbleType::agent)});
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        DropTextView* composer = view->inputBar()->textView()->textView();
        QTRY_VERIFY(view->findChild<MessageActionRow*>() && view->findChild<MessageActionRow*>()->isVisible());
        composer->setFocus(Qt::TabFocusReason);
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        // The composer's own Tab key is not pressed: it is the composer's to decide.
        window.focusNextPrevChild(true);
        const QList<TabStop> stops = walkTabStops(composer);
        QCOMPARE(QApplication::focusWidget(), composer);
        auto* actions = view->findChild<MessageActionRow*>();
        QVERIFY(std::any_of(stops.cbegin(), stops.cend(),
                            [actions](const TabStop& stop) { return stop.widget == actions->branchButton(); }));
        QCOMPARE(unmarkedTabStops(stops), QStringList{});
        actions->branchButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(actions->parentWidget()->grab().save(shotPath(QStringLiteral("transcript-focus-%1-%2")
                                                .arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic"))));
    }
};

KAVO_TEST(TestTranscriptFocusMarks)
#include "TestTranscriptFocusMarks.moc"
