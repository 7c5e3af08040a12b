#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatFindBar.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A chat pane in a window of its own, on the stand-in backend, with its find bar at hand.
struct FindingChatPane
{
    explicit FindingChatPane(BackendEndpoint* endpoint, const QString& threadID)
        : view(new ChatView(endpoint, threadID, &model, &state, &window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(820, 640);
    }

    ChatFindController* find() const { return view->messageList()->find(); }
    QLineEdit* field() const { return view->findBar()->field(); }

    // The texts of the message bubbles the transcript shows.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (ChatTranscriptRowContent* row : view->messageList()->findChildren<ChatTranscriptRowContent*>()) {
            if (row->isVisible() && row->bubble() && row->bubble()->isVisible())
                texts << row->message().text;
        }
        return texts;
    }

    bool hasFinishedReply() const
    {
        const QList<ChatMessage>& messages = model.messages();
        return std::any_of(messages.begin(), messages.end(), [](const ChatMessage& m) {
            return m.bubbleType == BubbleType::agent && !m.isStreaming && !m.text.isEmpty();
        });
    }

    void send(const QString& text)
    {
        view->composer()->setInputText(text);
        view->inputBar()->inputs().onSend();
    }

    ChatViewModel model;
    AppState state;
    QWidget window;
    ChatView* view;
};

} // namespace

// The conversation's find bar as a person uses it from the keyboard: Escape closes it at once,
// and its text stays with the conversation it was typed for.
class TestChatFindBarKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

private slots:
    void initTestCase()
    {
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.01");
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        QVERIFY(LiveChat::postPreferences(*m_backend, {{QStringLiteral("llm_setup_complete"), true}}));
        m_endpoint = std::make_unique<StaticBackendEndpoint>();
        m_endpoint->setReady(m_backend->baseUrl(), m_backend->token());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    void escapeAfterTypingClosesTheBar()
    {
        FindingChatPane pane(m_endpoint.get(), QStringLiteral("escape-thread"));
        pane.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.view->toggleFindBar();
        QTRY_VERIFY(pane.view->findBar()->isVisible());
        QTRY_VERIFY(pane.field()->hasFocus());
        QTest::keyClicks(pane.field(), QStringLiteral("garden"));
        QCOMPARE(pane.find()->searchText(), QStringLiteral("garden"));

        QTest::keyClick(pane.field(), Qt::Key_Escape);
        QVERIFY(!pane.find()->isSearching());
        QVERIFY(pane.find()->searchText().isEmpty());
        QVERIFY(!pane.view->findBar()->isVisible());
    }

    // Escape hands the keys back to the composer's field and to no control on the way.
    void escapeGivesTheKeysStraightToTheComposer()
    {
        FindingChatPane pane(m_endpoint.get(), QStringLiteral("escape-focus-thread"));
        pane.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.view->toggleFindBar();
        QTRY_VERIFY(pane.field()->hasFocus());
        QWidget* composerField = pane.view->inputBar()->textView()->textView();
        QList<QWidget*> focused;
        connect(qApp, &QApplication::focusChanged, this, [&focused](QWidget*, QWidget* now) { focused << now; });

        QTest::keyClick(pane.field(), Qt::Key_Escape);
        QTRY_VERIFY(composerField->hasFocus());
        QCoreApplication::processEvents();
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
        QCOMPARE(focused, QList<QWidget*>{composerField});
    }

    void anotherConversationShowsWholeWithWhatIsSent()
    {
        FindingChatPane pane(m_endpoint.get(), QStringLiteral("garden-thread"));
        pane.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        pane.model.connect(m_endpoint.get(), QStringLiteral("garden-thread"));
        QTRY_VERIFY_WITH_TIMEOUT(pane.model.connectionState() == ConnectionState::connected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.view->preferenceProbe()->isProbing(), 10000);
        pane.send(QStringLiteral("Plan the garden"));
        QTRY_VERIFY_WITH_TIMEOUT(pane.hasFinishedReply() && pane.model.sendButtonState() == QStringLiteral("send"), 20000);

        // A word left in the find bar of this conversation.
        pane.view->toggleFindBar();
        pane.find()->setSearchText(QStringLiteral("garden"));
        QTRY_VERIFY(pane.shownTexts().contains(QStringLiteral("Plan the garden")));

        pane.model.switchThread(m_endpoint.get(), QStringLiteral("bike-thread"));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model.isTransitioning(), 15000);
        QVERIFY2(pane.find()->searchText().isEmpty(), qPrintable(pane.find()->searchText()));
        QVERIFY(!pane.find()->isSearching());
        QVERIFY(!pane.view->findBar()->isVisible());

        pane.send(QStringLiteral("Fix the bike"));
        QTRY_VERIFY_WITH_TIMEOUT(pane.hasFinishedReply() && pane.model.sendButtonState() == QStringLiteral("send"), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(pane.shownTexts().size() == 2 && pane.shownTexts().first() == QLatin1String("Fix the bike"),
                                  qPrintable(pane.shownTexts().join(QStringLiteral(" | "))), 10000);
    }
};

KAVO_TEST(TestChatFindBarKeys)
#include "TestChatFindBarKeys.moc"
