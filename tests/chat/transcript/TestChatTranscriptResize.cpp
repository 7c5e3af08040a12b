#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "design/KavoLayout.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "text/SelectableTextHost.h"

#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <QVBoxLayout>

namespace {

// A chat against the stand-in, alone in a window `width` wide, its conversation connected.
struct StandinChatWindow
{
    StandinBackend backend;
    StaticBackendEndpoint endpoint;
    ChatViewModel model;
    AppState state;
    QWidget window;
    ChatView* view = nullptr;

    bool open(const QString& threadID, int width)
    {
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.01");
        if (!backend.start() || !LiveChat::postPreferences(backend, {{QStringLiteral("llm_setup_complete"), true}}))
            return false;
        endpoint.setReady(backend.baseUrl(), backend.token());
        view = new ChatView(&endpoint, threadID, &model, &state, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(width, 640);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        model.connect(&endpoint, threadID);
        return QTest::qWaitFor([this] { return model.connectionState() == ConnectionState::connected(); }, 15000)
               && QTest::qWaitFor([this] { return !view->preferenceProbe()->isProbing(); }, 10000);
    }
};

} // namespace

// The transcript follows its window: a window made wider or narrower wraps its texts again at
// the new width, and the window's layout reaches views made before they joined it.
class TestChatTranscriptResize : public QObject
{
    Q_OBJECT
private slots:
    void rowsWrapAgainAtTheNewWidth_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("via");
        QTest::addColumn<int>("to");
        QTest::newRow("wider") << 560 << 0 << 1500;
        QTest::newRow("narrower") << 1500 << 0 << 560;
        QTest::newRow("narrowest and back") << 900 << 420 << 900;
    }
    void rowsWrapAgainAtTheNewWidth()
    {
        QFETCH(int, from);
        QFETCH(int, via);
        QFETCH(int, to);
        StandinChatWindow chat;
        QVERIFY2(chat.open(QStringLiteral("resize-1"), from), qPrintable(chat.backend.standardError()));
        ChatViewModel& model = chat.model;
        ChatView* view = chat.view;
        view->composer()->setInputText(QStringLiteral("Another question for a narrow window"));
        view->inputBar()->inputs().onSend();
        QTRY_VERIFY_WITH_TIMEOUT(model.messages().size() >= 2 && model.sendButtonState() == QStringLiteral("send")
                                     && !model.messages().last().isStreaming,
                                 20000);
        QTest::qWait(300);
        const auto textOf = [&](const ChatMessage& message) -> MarkdownMessageText* {
            MessageBubbleRow* row = view->messageList()->messageRow(message.id());
            const QList<MarkdownMessageText*> texts = row ? row->findChildren<MarkdownMessageText*>() : QList<MarkdownMessageText*>();
            return texts.size() == 1 ? texts.first() : nullptr;
        };
        QList<int> firstWidths;
        for (const ChatMessage& message : model.messages())
            firstWidths.append(textOf(message) ? textOf(message)->width() : -1);
        if (via > 0) {
            chat.window.resize(via, 640);
            QTRY_VERIFY(textOf(model.messages().last())->width() < firstWidths.last());
        }
        chat.window.resize(to, 640);
        QTest::qWait(300);
        int widest = 0;
        for (qsizetype i = 0; i < model.messages().size(); ++i) {
            const ChatMessage message = model.messages().at(i);
            MessageBubbleRow* row = view->messageList()->messageRow(message.id());
            QVERIFY(row);
            MarkdownMessageText* text = textOf(message);
            QVERIFY(text);
            // Back at the width it was shown at, a text takes at least that width again.
            if (via > 0 && to == from)
                QTRY_VERIFY2(text->width() >= firstWidths.at(i),
                             qPrintable(QStringLiteral("%1 < %2").arg(text->width()).arg(firstWidths.at(i))));
            // The whole text shows: its view is as high as the text is at the view's width.
            QVERIFY2(text->height() >= text->heightForWidth(text->width()),
                     qPrintable(QStringLiteral("%1 at %2x%3 needs %4")
                                    .arg(message.text.left(12))
                                    .arg(text->width())
                                    .arg(text->height())
                                    .arg(text->heightForWidth(text->width()))));
            QVERIFY(QRect(text->mapTo(row, QPoint()), text->size()).bottom() < row->height());
            widest = std::max(widest, text->width());
        }
        // Made wider, the reply takes the room it gains.
        if (to > from)
            QVERIFY2(widest > from, qPrintable(QString::number(widest)));
    }

    // In a column as narrow as beside a side panel, a finished reply keeps the width it was shown
    // at when the next turn comes (and takes its Regenerate button).
    void finishedReplyKeepsItsWidthWhenTheNextTurnComes()
    {
        StandinChatWindow chat;
        QVERIFY2(chat.open(QStringLiteral("narrow-turns-1"), 400), qPrintable(chat.backend.standardError()));
        ChatViewModel& model = chat.model;
        ChatView* view = chat.view;
        const auto ask = [&](const QString& question) {
            const qsizetype before = model.messages().size();
            view->composer()->setInputText(question);
            view->inputBar()->inputs().onSend();
            return QTest::qWaitFor(
                [&] {
                    return model.messages().size() >= before + 2 && model.sendButtonState() == QStringLiteral("send")
                           && !model.messages().last().isStreaming;
                },
                20000);
        };
        QVERIFY(ask(QStringLiteral("A first question")));
        const QUuid firstReply = model.messages().last().id();
        const auto replyText = [&]() -> MarkdownMessageText* {
            MessageBubbleRow* row = view->messageList()->messageRow(firstReply);
            const QList<MarkdownMessageText*> texts = row ? row->findChildren<MarkdownMessageText*>() : QList<MarkdownMessageText*>();
            return texts.size() == 1 && texts.first()->isVisible() ? texts.first() : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(replyText(), 10000);
        // Settled: the whole reply is revealed (its longest word, which the bubble keeps whole,
        // among it) and shows whole at the width it has.
        const QString reply = model.messages().last().text;
        QTRY_COMPARE(replyText()->host()->document()->toPlainText(), reply);
        QTRY_VERIFY(replyText()->height() >= replyText()->heightForWidth(replyText()->width()));
        const int shownWidth = replyText()->width();
        QVERIFY(ask(QStringLiteral("And a second one")));
        QVERIFY(model.messages().last().id() != firstReply);
        QTRY_VERIFY_WITH_TIMEOUT(replyText(), 10000);
        QTRY_COMPARE(replyText()->width(), shownWidth);
    }

    // A view made before it joins a window that already has the modern layout takes that
    // layout when it shows: its transcript keeps clear of the controls over the canvas.
    void aViewMadeOutsideItsWindowTakesTheWindowsLayout()
    {
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout::Modern);
        auto* view = new ChatView(&endpoint, QStringLiteral("restored-1"), &model, &state);
        QVERIFY(!view->messageList()->isModernLayout());
        layout->addWidget(view);
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(view->messageList()->isModernLayout());
    }
};

KAVO_TEST(TestChatTranscriptResize)
#include "TestChatTranscriptResize.moc"
