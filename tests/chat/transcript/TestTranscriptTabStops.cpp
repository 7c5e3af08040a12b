#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/BranchTabsCapsule.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "support/TabStopWalk.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The chat screen with a control after it, as the inspector's first control follows the chat in
// the main window.
class TranscriptTabHost : public QWidget
{
public:
    explicit TranscriptTabHost(KavoLayout layout)
        : view(new ChatView(&endpoint, QStringLiteral("tabs-1"), &model, &state, this))
    {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSizeConstraint(QLayout::SetNoConstraint);
        stack->addWidget(view, 1);
        next = new QPushButton(QStringLiteral("Session status"), this);
        stack->addWidget(next);
        KavoLayoutEnvironment::setLayout(this, layout);
        resize(820, 640);
    }

    bool showActive()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    DropTextView* composer() const { return view->inputBar()->textView()->findChild<DropTextView*>(); }

    // The stops Tab meets after the composer, round the window and back to it. The composer's
    // own Tab key is not pressed: it is the composer's to decide.
    QList<TabStop> stopsAfterComposer()
    {
        if (!composer())
            return {};
        composer()->setFocus(Qt::TabFocusReason);
        setAttribute(Qt::WA_KeyboardFocusChange);
        focusNextPrevChild(true);
        return walkTabStops(composer());
    }

    StaticBackendEndpoint endpoint;
    ChatViewModel model;
    AppState state;
    ChatView* view;
    QPushButton* next = nullptr;
};

} // namespace

class TestTranscriptTabStops : public QObject
{
    Q_OBJECT
private slots:
    void tabFromTheComposerMeetsOnlyMarkedStops_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("withMessages");
        QTest::newRow("modern, new conversation") << int(KavoLayout::Modern) << false;
        QTest::newRow("modern, messages") << int(KavoLayout::Modern) << true;
        QTest::newRow("classic, new conversation") << int(KavoLayout::Classic) << false;
        QTest::newRow("classic, messages") << int(KavoLayout::Classic) << true;
    }
    void tabFromTheComposerMeetsOnlyMarkedStops()
    {
        QFETCH(int, layout);
        QFETCH(bool, withMessages);
        TranscriptTabHost host{KavoLayout(layout)};
        if (withMessages) {
            host.model.setMessages({ChatMessage(QStringLiteral("What is in my notes?"), true, BubbleType::user),
                                    ChatMessage(QStringLiteral("Three notes mention apples."), false, BubbleType::agent)});
        }
        QVERIFY(host.showActive());
        const QList<TabStop> stops = host.stopsAfterComposer();
        QCOMPARE(QApplication::focusWidget(), host.composer());
        QStringList invisible;
        for (const TabStop& stop : stops) {
            QVERIFY(stop.widget);
            // The scrolling transcript itself is no stop.
            QVERIFY2(!qobject_cast<ChatMessageList*>(stop.widget), "the transcript takes the focus");
            // Each stop is a control the user can press, drawn differently while it has the focus.
            if (!stop.marked && !qobject_cast<QAbstractButton*>(stop.widget))
                invisible << QString::fromLatin1(stop.widget->metaObject()->className());
        }
        QVERIFY2(invisible.isEmpty(), qPrintable(invisible.join(QStringLiteral(", "))));
        if (!withMessages && layout == int(KavoLayout::Modern)) {
            // The new conversation's suggestion chips come first, each ringed.
            QVERIFY(stops.size() >= 3);
            QCOMPARE(unmarkedTabStops(stops.mid(0, 3)), QStringList{});
        }
    }

    void branchTabsMarkTheirFocus()
    {
        QWidget window;
        auto* stack = new QVBoxLayout(&window);
        stack->setSizeConstraint(QLayout::SetNoConstraint);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        stack->addWidget(before);
        auto* capsule = new BranchTabsCapsule(&window);
        stack->addWidget(capsule);
        capsule->setItems({{"main-1", "Main", true, true}, {"branch-1", "Idea", false, false}});
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        stack->addWidget(after);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        QList<TabStop> stops = walkTabStops(after);
        QCOMPARE(QApplication::focusWidget(), after);
        stops.removeFirst();
        // Two tabs, the branch's close button and the plus button.
        QCOMPARE(stops.size(), 4);
        QCOMPARE(unmarkedTabStops(stops), QStringList{});
    }
};

KAVO_TEST(TestTranscriptTabStops)
#include "TestTranscriptTabStops.moc"
