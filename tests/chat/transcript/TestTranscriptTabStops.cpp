#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/BackgroundResultsBanner.h"
#include "chat/transcript/BranchTabsCapsule.h"
#include "chat/transcript/CaptionActionStrip.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "support/AccessibleControls.h"
#include "support/TabStopWalk.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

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

// The shape the knowledge offers share, styled as they style it.
class TabStopCaptionStrip : public CaptionActionStrip
{
public:
    explicit TabStopCaptionStrip(QWidget* parent)
        : CaptionActionStrip(10, 6, QStringLiteral("Study\u2026"), parent)
    {
        captionLabel()->setText(QStringLiteral("Want this in Knowledge for future chats?"));
        styleParts(QStringLiteral("books.vertical"), Qt::darkGray, Qt::black, Qt::gray);
        present(true);
    }
};

// What Tab from a button before a part to one after it meets inside.
struct PartTabStops
{
    int count = -1;
    QStringList unmarked;
};

PartTabStops tabStopsThrough(const std::function<QWidget*(QWidget*)>& makePart)
{
    QWidget window;
    auto* stack = new QVBoxLayout(&window);
    stack->setSizeConstraint(QLayout::SetNoConstraint);
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    stack->addWidget(before);
    stack->addWidget(makePart(&window));
    auto* after = new QPushButton(QStringLiteral("After"), &window);
    stack->addWidget(after);
    window.resize(640, 200);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return {};
    before->setFocus(Qt::TabFocusReason);
    QList<TabStop> stops = walkTabStops(after);
    if (QApplication::focusWidget() != after || stops.isEmpty())
        return {};
    stops.removeFirst();
    return {int(stops.size()), unmarkedTabStops(stops)};
}

} // namespace

class TestTranscriptTabStops : public QObject
{
    Q_OBJECT
private slots:
    void tabFromTheComposerMeetsOnlyMarkedStops_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QList<ChatMessage>>("messages");
        const QList<ChatMessage> conversation{
            ChatMessage(QStringLiteral("What is in my notes?"), true, BubbleType::user),
            ChatMessage(QStringLiteral("Three notes mention apples."), false, BubbleType::agent)};
        const QList<ChatMessage> failedLoad{ChatMessage(QStringLiteral("Could not load conversation - Click to retry"),
                                                        false, BubbleType::error)};
        for (const int layout : {int(KavoLayout::Modern), int(KavoLayout::Classic)}) {
            const QByteArray look = layout == int(KavoLayout::Modern) ? "modern" : "classic";
            QTest::newRow(look + ", new conversation") << layout << QList<ChatMessage>{};
            QTest::newRow(look + ", messages") << layout << conversation;
            QTest::newRow(look + ", failed load") << layout << failedLoad;
        }
    }
    void tabFromTheComposerMeetsOnlyMarkedStops()
    {
        QFETCH(int, layout);
        QFETCH(QList<ChatMessage>, messages);
        const bool withMessages = !messages.isEmpty();
        TranscriptTabHost host{KavoLayout(layout)};
        host.model.setMessages(messages);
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
        // What a click gives the focus to (the transcript, for its keys) is named for a screen reader.
        const QStringList silent = AccessibleControls::focusableContainers(&host);
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral("\n"))));
        // A failed load's bubble, shown in the classic look, is itself a stop: Return retries.
        if (layout == int(KavoLayout::Classic) && withMessages
            && ChatTranscriptRowContent::isLoadRetryMessage(messages.first())) {
            QVERIFY(std::any_of(stops.cbegin(), stops.cend(), [](const TabStop& stop) {
                return qobject_cast<ChatTranscriptRowContent*>(stop.widget) != nullptr;
            }));
        }
        if (!withMessages && layout == int(KavoLayout::Modern)) {
            // The new conversation's suggestion chips come first, each ringed.
            QVERIFY(stops.size() >= 3);
            QCOMPARE(unmarkedTabStops(stops.mid(0, 3)), QStringList{});
        }
    }

    void stripControlsMarkTheirFocus_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("controls");
        QTest::newRow("branch tabs") << 0 << 4; // two tabs, the branch's close button, the plus
        QTest::newRow("results banner") << 1 << 2; // the action and the dismiss button
        QTest::newRow("knowledge offer") << 2 << 1; // the close button; offer buttons take no focus
    }
    void stripControlsMarkTheirFocus()
    {
        QFETCH(int, part);
        QFETCH(int, controls);
        const PartTabStops stops = tabStopsThrough([part](QWidget* parent) -> QWidget* {
            if (part == 0) {
                auto* capsule = new BranchTabsCapsule(parent);
                capsule->setItems({{"main-1", "Main", true, true}, {"branch-1", "Idea", false, false}});
                return capsule;
            }
            if (part == 1) {
                BackgroundResultsBannerPayload payload;
                payload.message = QStringLiteral("Results ready");
                payload.actionTitle = QStringLiteral("View Results");
                payload.actionEnabled = true;
                return new BackgroundResultsBanner(payload, false, 0, [] {}, [] {}, parent);
            }
            return new TabStopCaptionStrip(parent);
        });
        QCOMPARE(stops.count, controls);
        QCOMPARE(stops.unmarked, QStringList{});
    }
};

KAVO_TEST(TestTranscriptTabStops)
#include "TestTranscriptTabStops.moc"
