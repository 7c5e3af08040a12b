#include "app/AppCommands.h"
#include "app/AppState.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/bubbles/MessageBubbleRowActions.h"
#include "chat/bubbles/SymbolPulseView.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/AgentActivityRow.h"
#include "chat/transcript/BackgroundWorkRow.h"
#include "chat/transcript/ChatActivityRow.h"
#include "chat/transcript/ChatFindBar.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTailPinning.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "chat/transcript/MarkdownMessageRowContent.h"
#include "chat/transcript/TranscriptWorkPanelRow.h"
#include "design/CanvasInspectorCover.h"
#include "design/ColorContrast.h"
#include "design/EffectiveAppearance.h"
#include "design/KavoCanvasGlyphStripOverlapsMainKey.h"
#include "design/OffsetOpacityEffect.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "support/AccessibilityEar.h"
#include "support/ChatFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A stand-in bubble of fixed height that records every in-place update.
class CountingContent : public MessageRowContent
{
public:
    CountingContent(QList<QUuid>* updates, QWidget* parent) : MessageRowContent(parent), m_updates(updates) {}
    void setInputs(const MessageBubbleRowInputs& inputs) override { m_updates->append(inputs.message.id()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return 60; }

private:
    QList<QUuid>* m_updates;
};

// A bubble far taller than its text suggests, as a long table of wrapped cells is.
class TallContent : public MessageRowContent
{
public:
    TallContent(const MessageBubbleRowInputs& inputs, QWidget* parent)
        : MessageRowContent(parent), m_length(inputs.message.text.size())
    {
    }
    void setInputs(const MessageBubbleRowInputs& inputs) override
    {
        m_length = inputs.message.text.size();
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return 40 + 4 * int(m_length); }

private:
    qsizetype m_length;
};

QList<ChatMessage> conversation(int count)
{
    QList<ChatMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0)
            messages << chatMessage(QStringLiteral("Question %1").arg(i), true, BubbleType::user);
        else
            messages << chatMessage(QStringLiteral("Answer %1 with **bold** text and `code`.").arg(i));
    }
    return messages;
}

} // namespace

class TestChatMessageList : public QObject
{
    Q_OBJECT
private:
    static ChatMessage tool(const QString& name, std::optional<bool> success, const QString& text = QStringLiteral("done"))
    {
        ChatMessage m(text, false, BubbleType::tool);
        if (!name.isEmpty())
            m.toolName = name;
        m.toolSuccess = success;
        return m;
    }

private slots:
    void visibleMessages_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<bool>("transitioning");
        QTest::addColumn<bool>("showThink");
        QTest::addColumn<bool>("showTools");
        QTest::addColumn<QStringList>("texts");

        const ChatMessage note = chatMessage(QStringLiteral("Council could not be convened.\nrecorded, not authoritative"), true, BubbleType::user);
        ChatMessage hidden = chatMessage(QStringLiteral("idle"));
        hidden.kind = QStringLiteral("idle_skip");
        const QList<ChatMessage> mixed{chatMessage(QStringLiteral("hi"), true, BubbleType::user), hidden,
                                       chatMessage(QStringLiteral("pondering"), false, BubbleType::thinking),
                                       tool(QStringLiteral("read_file"), true, QStringLiteral("file body")),
                                       tool(QStringLiteral("read_file"), false, QStringLiteral("failed body")),
                                       chatMessage(QStringLiteral("answer"))};

        QTest::newRow("thread switch shows nothing") << mixed << true << true << true << QStringList{};
        QTest::newRow("defaults hide thinking") << mixed << false << false << true
                                                << QStringList{"hi", "file body", "failed body", "answer"};
        QTest::newRow("thinking shown when on") << mixed << false << true << true
                                                << QStringList{"hi", "pondering", "file body", "failed body", "answer"};
        QTest::newRow("tools hidden keep failed calls") << mixed << false << false << false
                                                        << QStringList{"hi", "failed body", "answer"};
        QTest::newRow("user note becomes its cleaned text") << QList<ChatMessage>{note} << false << false << true
                                                            << QStringList{"Council could not be convened."};
    }

    void visibleMessages()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(bool, transitioning);
        QFETCH(bool, showThink);
        QFETCH(bool, showTools);
        QFETCH(QStringList, texts);
        TranscriptDisplayOptions options{transitioning, showThink, showTools, QString()};
        QStringList shown;
        for (const ChatMessage& m : ChatMessageList::visibleMessages(messages, options))
            shown << m.text;
        QCOMPARE(shown, texts);
    }

    void userNoteShowsAsSystemAndIsNoUserMessage()
    {
        const ChatMessage note = chatMessage(QStringLiteral("Council could not complete.\nrecorded, not authoritative"), true, BubbleType::user);
        const QList<ChatMessage> visible = ChatMessageList::visibleMessages({note}, {});
        QCOMPARE(visible.size(), 1);
        QCOMPARE(visible.first().id(), note.id());
        QVERIFY(!visible.first().isUser());
        QCOMPARE(visible.first().bubbleType, BubbleType::system);
        QVERIFY(!ChatMessageList::hasVisibleUserMessage({note}));
        QVERIFY(!ChatMessageList::lastAgentMessageID(visible).has_value());
    }

    void toolCardRule_data()
    {
        QTest::addColumn<ChatMessage>("message");
        QTest::addColumn<bool>("shown");
        QTest::newRow("not a tool") << chatMessage(QStringLiteral("a")) << true;
        QTest::newRow("failed call") << tool(QStringLiteral("run"), false) << true;
        QTest::newRow("running read_webpage") << tool(QStringLiteral("read_webpage"), std::nullopt) << true;
        QTest::newRow("finished read_webpage") << tool(QStringLiteral("read_webpage"), true) << false;
        QTest::newRow("no tool name") << tool(QString(), true) << false;
        QTest::newRow("search_filesystem without a grant block") << tool(QStringLiteral(" search_filesystem "), true) << false;
        QTest::newRow("propose_ability_grant without payload") << tool(QStringLiteral("propose_ability_grant"), true) << false;
    }

    void toolCardRule()
    {
        QFETCH(ChatMessage, message);
        QFETCH(bool, shown);
        QCOMPARE(ChatMessageList::toolBubbleShowsCard(message), shown);
    }

    void activityRowPresence_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("advisors");
        QTest::addColumn<bool>("work");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("shown");
        QTest::newRow("nothing at all") << false << false << false << false << false;
        QTest::newRow("one visible message") << false << false << false << true << true;
        QTest::newRow("reply running") << true << false << false << false << true;
        QTest::newRow("advisor") << false << true << false << false << true;
        QTest::newRow("background work") << false << false << true << false << true;
    }

    void activityRowPresence()
    {
        QFETCH(bool, running);
        QFETCH(bool, advisors);
        QFETCH(bool, work);
        QFETCH(bool, visible);
        QFETCH(bool, shown);
        QCOMPARE(ChatMessageList::showsActivityRow(running, advisors, work, visible), shown);
    }

    void emptyStateAndThreadSwitch()
    {
        ChatViewModel viewModel;
        ChatMessageList list(&viewModel);
        list.resize(500, 400);
        QVERIFY(list.showsEmptyState());
        QVERIFY(!list.showsActivityRow());
        viewModel.setIsTransitioning(true);
        list.reloadNow();
        QVERIFY(!list.showsEmptyState());
        viewModel.setIsTransitioning(false);
        viewModel.setMessages({chatMessage(QStringLiteral("hello"))});
        list.reloadNow();
        QVERIFY(list.showsEmptyState()); // no user message yet
        QVERIFY(list.showsActivityRow());
        QCOMPARE(list.rowRect(QStringLiteral("chat_bottom_anchor")).height(), 1);
        viewModel.setMessages(viewModel.messages() + QList<ChatMessage>{chatMessage(QStringLiteral("hi"), true, BubbleType::user)});
        list.reloadNow();
        QVERIFY(!list.showsEmptyState());
    }

    // What is there when the list first shows is simply there; the empty state coming back
    // fades in, the nudge fades in rising from below, and both are drawn directly afterwards.
    void emptyStateAndNudgeComeIn()
    {
        ChatViewModel viewModel;
        ChatMessageList list(&viewModel);
        auto* empty = new QWidget;
        empty->setFixedHeight(120);
        auto* nudge = new QWidget;
        nudge->setFixedHeight(40);
        list.setEmptyStateWidget(empty);
        list.setKnowledgeNudgeWidget(nudge);
        list.setPostTurnKbNudgeEnabled(true);
        list.resize(500, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.reloadNow();
        QVERIFY(list.showsEmptyState());
        QVERIFY(!empty->graphicsEffect());

        viewModel.setMessages({chatMessage(QStringLiteral("hi"), true, BubbleType::user)});
        list.reloadNow();
        QVERIFY(!list.showsEmptyState());
        viewModel.setMessages({});
        list.reloadNow();
        QVERIFY(list.showsEmptyState());
        auto* fade = qobject_cast<OffsetOpacityEffect*>(empty->graphicsEffect());
        QVERIFY(fade);
        QVERIFY(fade->opacity() < 1);
        QCOMPARE(fade->offset(), 0.0);
        QTRY_VERIFY(!empty->graphicsEffect());

        viewModel.knowledgeNudge()->setAttachmentKbIngestNudge(StudyAttachmentTarget{QStringLiteral("att_1"), QStringLiteral("a.pdf"), QString()});
        list.reloadNow();
        QVERIFY(list.showsKnowledgeNudge());
        auto* rise = qobject_cast<OffsetOpacityEffect*>(nudge->graphicsEffect());
        QVERIFY(rise);
        QVERIFY(rise->offset() > 0);
        QTRY_VERIFY(!nudge->graphicsEffect());
    }

    // With 5,000 messages only rows near the viewport exist, and one streaming update of the
    // last message updates that row alone.
    void onlyRowsNearTheViewportExist()
    {
        ChatViewModel viewModel;
        viewModel.setMessages(conversation(5000));
        QList<QUuid> updates;
        ChatMessageList list(&viewModel);
        list.setRowContentFactory([&updates](const MessageBubbleRowInputs&, QWidget* parent) {
            return new CountingContent(&updates, parent);
        });
        list.resize(600, 800);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_COMPARE_WITH_TIMEOUT(list.scrollOffset(), list.maxScrollOffset(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(list.liveRowCount() <= 70, qPrintable(QString::number(list.liveRowCount())), 10000);
        QVERIFY(list.liveRowCount() >= 10);
        QVERIFY(list.measuredRowCount() < 200);

        updates.clear();
        const QUuid last = viewModel.messages().last().id();
        viewModel.modifyMessages([](QList<ChatMessage>& messages) {
            messages.last().text += QStringLiteral(" more streamed text");
            messages.last().isStreaming = true;
        });
        list.reloadNow();
        QCOMPARE(updates, QList<QUuid>{last});

        // Scrolled to the middle, the rows there exist and the tail's are gone.
        list.verticalScrollBar()->setValue(list.maxScrollOffset() / 2);
        QTRY_VERIFY_WITH_TIMEOUT(!list.messageRow(last), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(list.liveRowCount() <= 70, 10000);
        const ChatMessage& middle = viewModel.messages()[2500];
        const QRect rect = list.rowRect(QStringLiteral("msg-") + middle.id().toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(!rect.isEmpty());
    }

    // A scrolled frame finds the rows it shows made ahead of time and tears none down; rows far
    // from the viewport go in the idle pass after it.
    void aScrolledFrameOnlyPlacesRows()
    {
        ChatViewModel viewModel;
        viewModel.setMessages(conversation(2000));
        QList<QUuid> updates;
        int made = 0;
        ChatMessageList list(&viewModel);
        list.setRowContentFactory([&updates, &made](const MessageBubbleRowInputs&, QWidget* parent) {
            ++made;
            return new CountingContent(&updates, parent);
        });
        list.resize(600, 800);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QUuid last = viewModel.messages().last().id();
        QTRY_VERIFY_WITH_TIMEOUT(list.messageRow(last), 10000);

        QScrollBar* bar = list.verticalScrollBar();
        for (int step = 0; step < 6; ++step) {
            const int madeBefore = made;
            const int liveBefore = list.liveRowCount();
            bar->setValue(bar->value() - list.viewport()->height());
            QCOMPARE(made, madeBefore);
            QVERIFY(list.liveRowCount() >= liveBefore);
            // Every row in view exists and sits where the column of offsets puts it.
            for (int y = 0; y < list.viewport()->height(); y += 30) {
                QWidget* row = list.viewport()->childAt(10, y);
                while (row && !qobject_cast<MessageBubbleRow*>(row))
                    row = row->parentWidget() == list.viewport() ? nullptr : row->parentWidget();
                QVERIFY2(row, qPrintable(QStringLiteral("no row at y %1").arg(y)));
                const auto* bubble = qobject_cast<MessageBubbleRow*>(row);
                const QString id = QStringLiteral("msg-") + bubble->inputs().message.id().toString(QUuid::WithoutBraces).toUpper();
                QCOMPARE(row->geometry().top(), list.rowRect(id).top() - list.scrollOffset());
            }
            QTest::qWait(10);
        }
        // Six viewports up, the tail's rows are gone and no more rows than before are kept.
        QVERIFY(!list.messageRow(last));
        QVERIFY2(list.liveRowCount() <= 70, qPrintable(QString::number(list.liveRowCount())));
    }

    void followsTailUntilTheUserScrollsUp()
    {
        ChatViewModel viewModel;
        viewModel.setMessages(conversation(60));
        ChatMessageList list(&viewModel);
        list.resize(600, 500);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_COMPARE_WITH_TIMEOUT(list.scrollOffset(), list.maxScrollOffset(), 10000);
        QVERIFY(list.tailPinning()->followLiveTail());

        auto grow = [&] {
            viewModel.modifyMessages([](QList<ChatMessage>& messages) {
                messages.last().text += QStringLiteral("\n\nAnother paragraph of the streamed reply that keeps growing.");
            });
            list.reloadNow();
            QTest::qWait(20);
        };
        const int before = list.contentHeight();
        grow();
        QTRY_VERIFY_WITH_TIMEOUT(list.contentHeight() > before, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(list.scrollOffset(), list.maxScrollOffset(), 10000);

        list.verticalScrollBar()->setValue(list.scrollOffset() - 300);
        QTest::qWait(10);
        QVERIFY(!list.tailPinning()->followLiveTail());
        const int held = list.scrollOffset();
        grow();
        QCOMPARE(list.scrollOffset(), held);

        // The next reply's start scrolls to the end anyway.
        list.tailPinning()->scrollToTail(true, false);
        QTRY_COMPARE_WITH_TIMEOUT(list.scrollOffset(), list.maxScrollOffset(), 10000);
        QVERIFY(list.tailPinning()->followLiveTail());
    }

    void aReaderScrolledUpInAGrowingReplyStaysPut()
    {
        ChatViewModel viewModel;
        QList<ChatMessage> messages = conversation(2);
        messages.last().text = QString(2000, QLatin1Char('x'));
        viewModel.setMessages(messages);
        ChatMessageList list(&viewModel);
        list.setRowContentFactory([](const MessageBubbleRowInputs& inputs, QWidget* parent) {
            return new TallContent(inputs, parent);
        });
        list.resize(600, 500);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_COMPARE_WITH_TIMEOUT(list.scrollOffset(), list.maxScrollOffset(), 10000);

        list.verticalScrollBar()->setValue(list.scrollOffset() - 300);
        QTest::qWait(10);
        QVERIFY(!list.tailPinning()->followLiveTail());
        const int held = list.scrollOffset();
        for (int piece = 0; piece < 3; ++piece) {
            viewModel.modifyMessages([](QList<ChatMessage>& shown) { shown.last().text += QString(200, QLatin1Char('x')); });
            list.reloadNow();
            QTest::qWait(20);
            QCOMPARE(list.scrollOffset(), held);
        }
        QVERIFY(list.maxScrollOffset() - held > 300);
    }

    void jumpRequests()
    {
        ChatViewModel viewModel;
        viewModel.setMessages(conversation(200));
        ChatMessageList list(&viewModel);
        list.resize(600, 500);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        list.setScrollToMessageIndex(200); // one past the end: stays pending
        QCOMPARE(list.scrollToMessageIndex(), std::optional<int>(200));
        list.setScrollToMessageIndex(40);
        QVERIFY(!list.scrollToMessageIndex().has_value());
        const QString id = QStringLiteral("msg-") + viewModel.messages()[40].id().toString(QUuid::WithoutBraces).toUpper();
        QTRY_COMPARE(list.scrollOffset(), list.rowRect(id).top());

        list.find()->setSearchText(QStringLiteral("Answer 1"));
        list.find()->findNext(int(list.visibleMessageList().size()));
        QVERIFY(!list.find()->scrollToFindIndex().has_value());
    }

    void aJumpToAToolBubbleShowsItsWorkPanel()
    {
        // A search hit on the second tool of a panel, far above the end.
        QList<ChatMessage> messages = conversation(20);
        messages << tool(QStringLiteral("read_file"), true, QStringLiteral("alpha"))
                 << tool(QStringLiteral("kanban_create_task"), false, QStringLiteral("Error: no board"));
        messages << conversation(80);
        ChatViewModel viewModel;
        viewModel.setMessages(messages);
        ChatMessageList list(&viewModel);
        list.setModernLayout(true);
        list.resize(600, 500);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_VERIFY_WITH_TIMEOUT(list.maxScrollOffset() > 0, 10000);

        list.setScrollToMessageIndex(21);
        QVERIFY(!list.scrollToMessageIndex().has_value());
        const QString panel = QStringLiteral("panel-") + messages[20].id().toString(QUuid::WithoutBraces).toUpper();
        QTRY_COMPARE_WITH_TIMEOUT(list.scrollOffset(), list.rowRect(panel).top(), 10000);
        QVERIFY(list.panelRow(panel));
        QVERIFY(list.scrollOffset() > 0 && list.scrollOffset() < list.maxScrollOffset());
    }

    // In a column that the canvas's control row or tab row floats over, the transcript starts
    // below them at rest as before, and what scrolls up never passes under them.
    void textNeverScrollsUnderWhatFloatsOverTheTop_data()
    {
        QTest::addColumn<bool>("controlsOverlap");
        QTest::addColumn<int>("tabCover");
        QTest::newRow("control row") << true << 0;
        QTest::newRow("tab row") << false << 70;
        QTest::newRow("both") << true << 70;
        QTest::newRow("neither") << false << 0;
    }
    void textNeverScrollsUnderWhatFloatsOverTheTop()
    {
        QFETCH(bool, controlsOverlap);
        QFETCH(int, tabCover);
        ChatViewModel viewModel;
        QList<ChatMessage> messages;
        for (int i = 0; i < 30; ++i)
            messages << chatMessage(QStringLiteral("Line %1 of a long conversation.").arg(i), i % 2 == 0,
                                    i % 2 == 0 ? BubbleType::user : BubbleType::agent);
        viewModel.setMessages(messages);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* list = new ChatMessageList(&viewModel, &column);
        layout->addWidget(list);
        list->setModernLayout(true);
        KavoCanvasGlyphStripOverlapsMainKey::set(&column, controlsOverlap);
        CanvasInspectorCover::setTop(&column, tabCover);
        column.resize(640, 500);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_VERIFY_WITH_TIMEOUT(list->maxScrollOffset() > 0, 10000);

        const int partMargin = int(ThemeController::currentTheme().spacing.panelInset) + ChatMessageList::kModernTopExtra;
        const int controls = controlsOverlap ? partMargin : 0;
        const int floating = std::max(controls, tabCover);
        const auto firstRowTop = [&] {
            const QString first = list->transcriptItems().constFirst().id();
            return list->viewport()->mapTo(&column, QPoint(0, 0)).y() + list->rowRect(first).top() - list->scrollOffset();
        };
        list->verticalScrollBar()->setValue(0);
        QTRY_COMPARE(list->scrollOffset(), 0);
        QCOMPARE(firstRowTop(), std::max(partMargin, floating));
        // Scrolled, the rows are drawn only below what floats over the column.
        list->verticalScrollBar()->setValue(list->maxScrollOffset() / 2);
        QTRY_VERIFY(list->scrollOffset() > 0);
        QCOMPARE(list->viewport()->mapTo(&column, QPoint(0, 0)).y(), floating);
    }

    void workPanelsAndRowsStackWithoutOverlap()
    {
        ChatViewModel viewModel;
        QList<ChatMessage> messages{chatMessage(QStringLiteral("Please read two files."), true, BubbleType::user),
                                    tool(QStringLiteral("read_file"), true, QStringLiteral("alpha")),
                                    tool(QStringLiteral("read_file"), true, QStringLiteral("beta")),
                                    chatMessage(QStringLiteral("Both files were read. Here is a table:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode();\n```"))};
        viewModel.setMessages(messages);
        ChatMessageList list(&viewModel);
        list.setModernLayout(true);
        list.resize(640, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_COMPARE_WITH_TIMEOUT(list.transcriptItems().size(), 3, 10000);
        const QString panelID = list.transcriptItems()[1].id();
        QCOMPARE(panelID, QStringLiteral("panel-") + messages[1].id().toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(list.panelRow(panelID));

        int previousBottom = int(ThemeController::currentTheme().spacing.panelInset) + ChatMessageList::kModernTopExtra;
        for (const ChatTranscriptItem& item : list.transcriptItems()) {
            const QRect rect = list.rowRect(item.id());
            QCOMPARE(rect.top(), previousBottom);
            QVERIFY(rect.height() > 4);
            previousBottom = rect.top() + rect.height();
        }
        // The activity row (36) then the anchor close the column.
        QCOMPARE(list.rowRect(QStringLiteral("chat_bottom_anchor")).top(), previousBottom + ChatMessageList::kActivityRowHeight);
        QCOMPARE(list.contentHeight(), previousBottom + ChatMessageList::kActivityRowHeight + 1);

        const QImage image = list.grab().toImage();
        QDir().mkpath(QStringLiteral("/tmp/kavo-list"));
        QVERIFY(image.save(QStringLiteral("/tmp/kavo-list/rows.png")));

        // The shown row of the answer is at least as tall as its rendered text.
        MessageBubbleRow* answer = list.messageRow(messages[3].id());
        QVERIFY(answer);
        auto* content = qobject_cast<MarkdownMessageRowContent*>(answer->content());
        QVERIFY(content);
        QVERIFY(answer->height() >= content->text()->height());
    }

    void activityRowMode_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("advisors");
        QTest::addColumn<bool>("work");
        QTest::addColumn<int>("mode");
        QTest::newRow("reply running wins") << true << true << true << int(ChatActivityRow::Mode::Working);
        QTest::newRow("advisor after the reply") << false << true << true << int(ChatActivityRow::Mode::Checking);
        QTest::newRow("background job") << false << false << true << int(ChatActivityRow::Mode::BackgroundJob);
        QTest::newRow("nothing to show") << false << false << false << int(ChatActivityRow::Mode::Blank);
    }

    void activityRowMode()
    {
        QFETCH(bool, running);
        QFETCH(bool, advisors);
        QFETCH(bool, work);
        QFETCH(int, mode);
        QCOMPARE(int(ChatActivityRow::modeFor(running, advisors, work)), mode);
    }

    // The end of a reply reaches every row that exists, not only those in view: a row placed
    // later would otherwise rebuild its actions as it comes into view, under the keys.
    void aRunsEndReachesTheRowsOutOfView()
    {
        ChatViewModel viewModel;
        const QList<ChatMessage> messages = conversation(60);
        viewModel.setMessages(messages);
        viewModel.setSendButtonState(QStringLiteral("stop"));
        ChatMessageList list(&viewModel);
        list.resize(640, 480);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_COMPARE(list.scrollOffset(), list.maxScrollOffset());
        const auto liveRows = [&] {
            QList<MessageBubbleRow*> rows;
            for (const ChatMessage& message : messages) {
                if (MessageBubbleRow* row = list.messageRow(message.id()))
                    rows << row;
            }
            return rows;
        };
        QTRY_VERIFY(liveRows().size() > 8);
        for (MessageBubbleRow* row : liveRows())
            QVERIFY(row->inputs().runIsActive);

        viewModel.setSendButtonState(QStringLiteral("send"));
        list.reloadNow();
        int outOfView = 0;
        for (MessageBubbleRow* row : liveRows()) {
            outOfView += row->geometry().intersects(list.viewport()->rect()) ? 0 : 1;
            QVERIFY2(!row->inputs().runIsActive, qPrintable(row->viewID()));
        }
        QVERIFY(outOfView > 0);
    }

    // A run starting or ending, or a message arriving, changes nothing the finished messages show:
    // no row of theirs tells a screen reader a name again.
    void aTurnRenamesNothingUnchanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("messageArrives");
        QTest::newRow("a run starts") << QStringLiteral("send") << QStringLiteral("stop") << false;
        QTest::newRow("a run ends") << QStringLiteral("stop") << QStringLiteral("send") << false;
        QTest::newRow("a message arrives, no run") << QStringLiteral("send") << QStringLiteral("send") << true;
    }
    void aTurnRenamesNothingUnchanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, messageArrives);
        ChatViewModel viewModel;
        viewModel.setMessages(conversation(6));
        viewModel.setSendButtonState(before);
        ChatMessageList list(&viewModel);
        // The chat screen's rows.
        list.setRowContentFactory(ChatTranscriptRowContent::factory(MessageBubble::Fields{}, nullptr, {}));
        list.resize(640, 480);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        AccessibilityEar ear;
        list.reloadNow();
        QCoreApplication::processEvents();
        const QList<ChatMessage> shown = viewModel.messages();
        ear.clear();
        viewModel.setSendButtonState(after);
        if (messageArrives)
            viewModel.setMessages(shown + QList<ChatMessage>{chatMessage(QStringLiteral("and one more"), true, BubbleType::user)});
        list.reloadNow();
        QCoreApplication::processEvents();
        QStringList renamed;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::NameChanged)) {
            for (QObject* up = heard.object; up; up = up->parent()) {
                auto* row = qobject_cast<MessageBubbleRow*>(up);
                const bool unchangedRow = row && std::any_of(shown.cbegin(), shown.cend(), [row](const ChatMessage& message) {
                                              return row->inputs().message.id() == message.id();
                                          });
                if (unchangedRow) {
                    renamed << heard.object->metaObject()->className() + QStringLiteral(" '") + heard.name + u'\'';
                    break;
                }
            }
        }
        QCOMPARE(renamed, QStringList());
    }

    // The activity row refreshed with nothing new to show tells a screen reader no name again.
    void anUnchangedActivityRowIsNotRenamed_data()
    {
        QTest::addColumn<QString>("sendState");
        QTest::addColumn<int>("mode");
        QTest::newRow("blank") << QStringLiteral("send") << int(ChatActivityRow::Mode::Blank);
        QTest::newRow("working") << QStringLiteral("stop") << int(ChatActivityRow::Mode::Working);
    }
    void anUnchangedActivityRowIsNotRenamed()
    {
        QFETCH(QString, sendState);
        QFETCH(int, mode);
        ChatViewModel viewModel;
        viewModel.setSendButtonState(sendState);
        AccessibilityEar ear;
        ChatActivityRow row(&viewModel);
        row.show();
        QCOMPARE(int(row.mode()), mode);
        ear.clear();
        for (int again = 0; again < 3; ++again)
            row.refresh();
        QCOMPARE(int(row.mode()), mode);
        QStringList renamed;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::NameChanged))
            if (heard.object == &row)
                renamed << heard.name;
        QCOMPARE(renamed, QStringList());
    }

    void activityRowShowsWhatTheAgentDoes()
    {
        ChatViewModel viewModel;
        AppCommands commands;
        QList<QString> opened;
        commands.onOpenKanbanForConversation = [&opened](const QString& id, const std::optional<QString>& batch) {
            QVERIFY(!batch.has_value());
            opened << id;
        };
        ChatActivityRow row(&viewModel);
        row.setCommands(&commands);
        row.setSubagentIndicatorEnabled(true);
        QCOMPARE(row.mode(), ChatActivityRow::Mode::Blank);

        // A running reply shows the working line; the indicator only while a subagent runs.
        viewModel.setSendButtonState(QStringLiteral("stop"));
        QCOMPARE(row.mode(), ChatActivityRow::Mode::Working);
        QVERIFY(row.activityRow());
        QCOMPARE(row.activityRow()->text(), viewModel.workingStatusLine());
        QVERIFY(!row.indicator());
        row.setThreadSubagentIDs({QStringLiteral("sub-1")});
        QVERIFY(row.indicator());
        row.setSubagentIndicatorEnabled(false);
        QVERIFY(!row.indicator());

        // With indicators off the advisor is not looked up; with them on it shows "Checking…".
        viewModel.setSendButtonState(QStringLiteral("send"));
        row.setFactCheckAdvisorIDs({QStringLiteral("adv-1")});
        QCOMPARE(row.mode(), ChatActivityRow::Mode::Blank);
        row.setSubagentIndicatorEnabled(true);
        QCOMPARE(row.mode(), ChatActivityRow::Mode::Checking);
        QCOMPARE(row.activityRow()->text(), QStringLiteral("Checking\u2026"));
        QCOMPARE(row.indicator()->symbol(), QStringLiteral("magnifyingglass"));

        // The advisor ends: the newest of three jobs shows with an extra count of 2.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        viewModel.threadActivity()->setBackgroundWork({{QStringLiteral("t-old"), QStringLiteral("Old"), QStringLiteral("old note"), {}, now.addSecs(-60), QStringLiteral("running")},
                                     {QStringLiteral("t-new"), QStringLiteral("New"), QStringLiteral("new note"), {}, now, QStringLiteral("running")},
                                     {QStringLiteral("t-mid"), QStringLiteral("Mid"), QStringLiteral("mid note"), {}, now.addSecs(-30), QStringLiteral("running")}});
        row.setFactCheckAdvisorIDs({});
        QCOMPARE(row.mode(), ChatActivityRow::Mode::BackgroundJob);
        QVERIFY(row.jobRow());
        QVERIFY(row.jobRow()->statusLine().startsWith(QStringLiteral("new note")));
        QVERIFY(row.jobRow()->statusLine().endsWith(QStringLiteral("+2 more")));
        QCOMPARE(row.jobButton()->toolTip(), QStringLiteral("Open the board for this conversation"));

        // Opening the board: a white-space id does nothing, a real one is passed trimmed.
        row.setThreadID(QStringLiteral("  \n"));
        row.jobButton()->click();
        QVERIFY(opened.isEmpty());
        row.setThreadID(QStringLiteral(" thread-7 "));
        row.jobButton()->click();
        QCOMPARE(opened, QList<QString>{QStringLiteral("thread-7")});
    }

    void bubbleActionsFollowTheirMessage()
    {
        ChatViewModel viewModel;
        ChatMessage question = chatMessage(QStringLiteral("Question"), true, BubbleType::user);
        ChatMessage thinking = chatMessage(QStringLiteral("hmm"), false, BubbleType::thinking);
        ChatMessage answer = chatMessage(QStringLiteral("Answer"));
        viewModel.setMessages({question, thinking, answer});
        MessageBubbleRowActions actions(&viewModel);

        // Branch: nothing without a callback or for a message the backend does not number.
        actions.actionsFor(answer).onBranch();
        QList<int> branches;
        actions.onBranchRequested = [&branches](int index) { branches << index; };
        actions.actionsFor(thinking).onBranch();
        QVERIFY(branches.isEmpty());
        actions.actionsFor(answer).onBranch();
        QCOMPARE(branches, QList<int>{1});

        // Feedback on a message without a backend index sends nothing.
        actions.actionsFor(answer).onFeedback(QStringLiteral("thumbs_up"));
        QVERIFY(!viewModel.isSendingAction());

        // Images and study targets go to the chat view's bindings.
        std::optional<ImageViewerContent> image;
        actions.setImageViewerContent = [&image](const ImageViewerContent& content) { image = content; };
        actions.actionsFor(answer).onImageTapped(QUrl(QStringLiteral("https://example.com/a.png")));
        QVERIFY(image && image->isURL());
        std::optional<StudyAttachmentTarget> study;
        actions.setStudyAttachmentTarget = [&study](const StudyAttachmentTarget& target) { study = target; };
        actions.actionsFor(question).onStudyAttachment({QStringLiteral("a1"), QStringLiteral("f.pdf"), QStringLiteral("t")});
        QCOMPARE(study->attachmentId, QStringLiteral("a1"));

        // The end of a bubble's arrival joins its id to the played set.
        QVERIFY(!viewModel.materializedBubbleIDs().contains(answer.id()));
        actions.actionsFor(answer).onArrivalComplete();
        QVERIFY(viewModel.materializedBubbleIDs().contains(answer.id()));
    }

    void findBarStepsThroughHits()
    {
        ChatViewModel viewModel;
        QList<ChatMessage> messages = conversation(40);
        viewModel.setMessages(messages);
        ChatMessageList list(&viewModel);
        ChatFindBar bar(&list);
        list.resize(600, 400);
        list.show();
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(bar.field()->placeholderText(), QStringLiteral("Find in conversation..."));
        QVERIFY(bar.caption()->isHidden());

        QTest::keyClicks(bar.field(), QStringLiteral("answer 1"));
        QTRY_COMPARE(list.visibleMessageList().size(), 6); // answers 1, 11, 13, 15, 17, 19
        QTRY_COMPARE(bar.caption()->text(), QStringLiteral("1 of 6"));
        QVERIFY(!bar.nextButton()->isHidden());
        bar.previousButton()->click();
        QCOMPARE(bar.caption()->text(), QStringLiteral("6 of 6"));
        // The jump put the hit's bubble at the top.
        const QString lastHit = QStringLiteral("msg-") + list.visibleMessageList().last().id().toString(QUuid::WithoutBraces).toUpper();
        QTRY_COMPARE(list.scrollOffset(), std::min(list.rowRect(lastHit).top(), list.maxScrollOffset()));
        bar.nextButton()->click();
        QCOMPARE(bar.caption()->text(), QStringLiteral("1 of 6"));

        QTest::keyClicks(bar.field(), QStringLiteral("zzz"));
        QTRY_VERIFY(list.visibleMessageList().isEmpty());
        QTRY_VERIFY(bar.caption()->isHidden());
        QVERIFY(bar.nextButton()->isHidden());
        bar.closeButton()->click();
        QVERIFY(bar.field()->text().isEmpty());
        QTRY_COMPARE(list.visibleMessageList().size(), 40);
    }

    void rendersLongConversation_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }

    void rendersLongConversation()
    {
        QFETCH(int, appearance);
        const auto look = KavoAppearance(appearance);
        ThemePackLoader loader;
        EffectiveAppearance effective(false);
        effective.setSystemAppearance(look);
        ThemeController controller(loader, nullptr, &effective);

        ChatViewModel viewModel;
        QList<ChatMessage> messages = conversation(400);
        messages << chatMessage(QStringLiteral("Compare the two builds and show me the fix."), true, BubbleType::user)
                 << tool(QStringLiteral("read_file"), true, QStringLiteral("build-a.log"))
                 << tool(QStringLiteral("read_file"), false, QStringLiteral("permission denied"))
                 << chatMessage(QStringLiteral("## Summary\n\nThe second build failed on **two** targets:\n\n"
                                               "| target | time | result |\n|---|---:|---|\n| core | 41 s | ok |\n| tests | 2 min | 3 failed |\n\n"
                                               "The fix:\n\n```cpp\nint main() {\n    return run(\"tests\");\n}\n```\n\nRun `ctest` again afterwards."));
        viewModel.setMessages(messages);
        viewModel.setSendButtonState(QStringLiteral("stop"));

        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* list = new ChatMessageList(&viewModel);
        auto* bar = new ChatFindBar(list);
        list->setActivityRowWidget(new ChatActivityRow(&viewModel));
        column->addWidget(bar);
        column->addWidget(list, 1);
        window.resize(760, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(list->scrollOffset(), list->maxScrollOffset(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(list->liveRowCount() < 80, 10000);

        // The scroll bar wears the theme: its groove is the canvas, its handle stands out on it.
        QScrollBar* scrollBar = list->verticalScrollBar();
        QVERIFY(scrollBar->isVisible());
        const QImage barImage = scrollBar->grab().toImage();
        const QColor canvas = ColorContrast::over(controller.theme().surface.canvas, Qt::black);
        QCOMPARE(barImage.pixelColor(barImage.width() / 2, 4).rgb(), canvas.rgb());
        QColor handle = canvas;
        for (int y = 0; y < barImage.height(); ++y) {
            const QColor pixel = barImage.pixelColor(barImage.width() / 2, y);
            if (ColorContrast::ratio(pixel, canvas) > ColorContrast::ratio(handle, canvas))
                handle = pixel;
        }
        QVERIFY2(ColorContrast::ratio(handle, canvas) >= 3.0, qPrintable(handle.name() + QStringLiteral(" on ") + canvas.name()));

        const QString suffix = look == KavoAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        QDir().mkpath(QStringLiteral("/tmp/kavo-list"));
        QVERIFY(window.grab().save(QStringLiteral("/tmp/kavo-list/transcript-tail-%1.png").arg(suffix)));
        list->verticalScrollBar()->setValue(list->maxScrollOffset() / 3);
        QTest::qWait(30);
        QVERIFY(window.grab().save(QStringLiteral("/tmp/kavo-list/transcript-middle-%1.png").arg(suffix)));
    }
};

KAVO_TEST(TestChatMessageList)
#include "TestChatMessageList.moc"
