#include "chat/engine/ChatMessage.h"
#include "chat/bubbles/MessageBubbleChrome.h"
#include "chat/bubbles/MessageReasoning.h"
#include "chat/bubbles/MessageTextPreparation.h"
#include "design/KavoTheme.h"
#include "support/TestRegistry.h"
#include "text/MarkdownRenderer.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>


namespace {

// The reasoning removed by the listed patterns themselves, each in turn.
QString reasoningRemovedByPatterns(const QString& text)
{
    QString result = text;
    for (const QString& pattern : reasoningPatterns())
        result.remove(QRegularExpression(pattern));
    return result;
}

QTextDocumentFragment rendered(const QString& text)
{
    return renderMarkdownAttributedString(text, Qt::black, Qt::blue, Qt::gray);
}

} // namespace

class TestMessageTextPreparation : public QObject
{
    Q_OBJECT
private:
    static ChatMessage agent(const QString& text, const std::optional<QString>& kind = std::nullopt)
    {
        ChatMessage message(text, false, BubbleType::agent);
        message.kind = kind;
        return message;
    }

private slots:
    void preparedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("showThink");
        QTest::addColumn<QString>("expected");
        const int agentType = int(BubbleType::agent);
        QTest::newRow("think block then answer") << "<think>plan it</think>\nThe answer." << agentType << false
                                                 << "The answer.";
        QTest::newRow("only an opened block") << "<think>still thinking about" << agentType << false << "";
        QTest::newRow("capital tags") << "<THINK>x</Think>Hi" << agentType << false << "Hi";
        QTest::newRow("two blocks, shortest matches") << "<think>a</think>keep<think>b</think> end" << agentType
                                                      << false << "keep end";
        QTest::newRow("channel thought") << "<|channel>thought\nmull<channel|>Done." << agentType << false << "Done.";
        QTest::newRow("unterminated channel thought") << "Start <|channel>thought and more" << agentType << false
                                                      << "Start";
        QTest::newRow("line breaks inside blocks") << "<think>\nline 1\nline 2\n</think>\n\nOk" << agentType << false
                                                   << "Ok";
        QTest::newRow("no reasoning, trimmed") << "\n  Hello  \n" << agentType << false << "Hello";
        QTest::newRow("reasoning shown keeps tags") << "<think>x</think> Hi " << agentType << true
                                                    << "<think>x</think> Hi ";
        QTest::newRow("user text untouched") << " <think>x</think> " << int(BubbleType::user) << false
                                             << " <think>x</think> ";
        QTest::newRow("tool text untouched") << "<think>" << int(BubbleType::tool) << false << "<think>";
    }
    void preparedText()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(bool, showThink);
        QFETCH(QString, expected);
        const ChatMessage message(text, type == int(BubbleType::user), BubbleType(type));
        QCOMPARE(preparedMessageText(message, showThink), expected);
    }

    void renderedContentReuse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("showThink");
        QTest::addColumn<bool>("reused");
        QTest::newRow("plain reply") << "Just text." << false << true;
        QTest::newRow("leading line break is trimmed") << "\nJust text." << false << false;
        QTest::newRow("reasoning removed") << "<think>x</think>Just text." << false << false;
        QTest::newRow("reasoning shown") << "<think>x</think>Just text." << true << true;
    }
    void renderedContentReuse()
    {
        QFETCH(QString, text);
        QFETCH(bool, showThink);
        QFETCH(bool, reused);
        ChatMessage message = agent(text);
        message.renderedContent = rendered(text);
        const QString prepared = preparedMessageText(message, showThink);
        QCOMPARE(reusableRenderedContent(message, prepared).has_value(), reused);
    }

    void verificationKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("isUser");
        QTest::addColumn<int>("expected");
        QTest::newRow("verified") << "verified" << false << int(VerificationKind::verified);
        QTest::newRow("capitals and white space") << " \nCORRECTION\t" << false << int(VerificationKind::correction);
        QTest::newRow("unverified") << "Unverified" << false << int(VerificationKind::unverified);
        QTest::newRow("other kind") << "morning_brief" << false << int(VerificationKind::none);
        QTest::newRow("user's message") << "verified" << true << int(VerificationKind::none);
    }
    void verificationKinds()
    {
        QFETCH(QString, kind);
        QFETCH(bool, isUser);
        QFETCH(int, expected);
        ChatMessage message(QStringLiteral("x"), isUser, isUser ? BubbleType::user : BubbleType::agent);
        message.kind = kind;
        QCOMPARE(int(verificationKind(message)), expected);
        QCOMPARE(int(verificationKind(agent(QStringLiteral("x")))), int(VerificationKind::none));
    }

    void badges()
    {
        QCOMPARE(verificationBadge(VerificationKind::verified).symbol, QStringLiteral("checkmark.seal"));
        QCOMPARE(verificationBadge(VerificationKind::correction).word, QStringLiteral("Correction"));
        QCOMPARE(verificationBadge(VerificationKind::unverified).symbol, QStringLiteral("questionmark.circle"));
        QVERIFY(verificationBadge(VerificationKind::none).word.isEmpty());
    }

    void typeScale()
    {
        QVERIFY(messageTypeScale(KavoLayout::Classic, 17, 2).isDefault());
        // A line height well above any font's own leaves extra spacing.
        const MarkdownTypeScale modern = messageTypeScale(KavoLayout::Modern, 15, 2.5);
        QCOMPARE(modern.bodySize, 15.0);
        QVERIFY(modern.lineSpacing > 0);
        QVERIFY(modern.lineSpacing < 2.5 * 15);
        // A line height below the font's own never gives negative spacing.
        QCOMPARE(messageTypeScale(KavoLayout::Modern, 15, 0.5).lineSpacing, 0.0);
    }

    void accessibilityText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isUser");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("toolName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user") << int(BubbleType::user) << true << "Hi" << "" << "" << "You: Hi";
        QTest::newRow("agent without text") << int(BubbleType::agent) << false << "" << "" << "" << "Kavo";
        QTest::newRow("named tool") << int(BubbleType::tool) << false << "ok" << "" << "read_file"
                                    << "Tool read_file: ok";
        QTest::newRow("unnamed tool") << int(BubbleType::tool) << false << "ok" << "" << "" << "Tool output: ok";
        QTest::newRow("correction marker only") << int(BubbleType::agent) << false << "[Correction]  " << "correction"
                                                << "" << "Kavo, Correction";
        QTest::newRow("verified with text") << int(BubbleType::agent) << false << "[verified] All good" << "Verified"
                                            << "" << "Kavo, Verified: All good";
        QTest::newRow("user's side question") << int(BubbleType::btwEcho) << true << "why?" << "" << ""
                                              << "Side question: why?";
        QTest::newRow("pending side question") << int(BubbleType::btwPending) << false << "" << "" << ""
                                               << "Processing side question";
        QTest::newRow("side answer") << int(BubbleType::btwResult) << false << "42" << "" << "" << "Side answer: 42";
        QTest::newRow("error") << int(BubbleType::error) << false << "Boom" << "" << "" << "Error: Boom";
    }
    void accessibilityText()
    {
        QFETCH(int, type);
        QFETCH(bool, isUser);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, toolName);
        QFETCH(QString, expected);
        ChatMessage message(text, isUser, BubbleType(type));
        if (!kind.isEmpty())
            message.kind = kind;
        if (!toolName.isEmpty())
            message.toolName = toolName;
        QCOMPARE(MessageBubbleChrome::accessibilityText(message), expected);
        QCOMPARE(MessageBubbleChrome::accessibilityHint(message),
                 isUser ? QStringLiteral("Your message") : QStringLiteral("Assistant message"));
    }

    void visibilityRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("results");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("showsBubble");
        QTest::newRow("blank reply") << " \n " << "" << false << false << true << true;
        QTest::newRow("blank verified reply") << "" << "verified" << false << false << false << true;
        QTest::newRow("only images") << "" << "" << true << false << false << false;
        QTest::newRow("results chip") << "" << "" << false << true << false << true;
        QTest::newRow("text") << "hi" << "" << false << false << false << true;
    }
    void visibilityRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(bool, image);
        QFETCH(bool, results);
        QFETCH(bool, empty);
        QFETCH(bool, showsBubble);
        ChatMessage message = agent(text);
        if (!kind.isEmpty())
            message.kind = kind;
        if (image)
            message.imageURLs << QUrl(QStringLiteral("http://127.0.0.1:1/attachment/id/att_1"));
        MessageBubbleChrome chrome;
        chrome.hasResultsSummary = results;
        QCOMPARE(chrome.isEmptyReply(message), empty);
        QCOMPARE(chrome.showsBubble(message), showsBubble);
    }

    void colours()
    {
        MessageBubbleChrome classic;
        classic.theme = KavoTheme::standard(KavoAppearance::Dark);
        classic.appearance = KavoAppearance::Dark;
        const ChatMessage user(QStringLiteral("hi"), true, BubbleType::user);
        const ChatMessage reply = agent(QStringLiteral("hi"));
        QCOMPARE(classic.bubbleFill(user), QColor(32, 124, 228));
        QCOMPARE(classic.textColor(user), QColor(Qt::white));
        QCOMPARE(classic.bubbleFill(reply), QColor(53, 53, 55));
        QCOMPARE(classic.textColor(reply), QColor(229, 229, 231));
        QCOMPARE(classic.cornerRadius(), 12.0);
        MessageBubbleChrome modern = classic;
        modern.layout = KavoLayout::Modern;
        QVERIFY(modern.isBareReply(reply));
        QCOMPARE(modern.bubbleFill(reply).alpha(), 0);
        QCOMPARE(modern.cornerRadius(), modern.theme.radius.md);
        QCOMPARE(modern.textColor(user), modern.theme.ink.primary);
        QColor accent = modern.theme.accent.base;
        accent.setAlphaF(0.12f);
        QCOMPARE(modern.bubbleFill(user), accent);
        ChatMessage verified = reply;
        verified.kind = QStringLiteral("verified");
        QVERIFY(!modern.isBareReply(verified));
        QCOMPARE(modern.verificationTint(VerificationKind::verified), modern.theme.status.ok);
        QCOMPARE(modern.borderColor(verified).rgb(), modern.theme.status.ok.rgb());
    }

    void reasoningRemovalMatchesThePatterns()
    {
        const QStringList pieces{QStringLiteral("<think>"), QStringLiteral("</think>"), QStringLiteral("<THINK>"),
                                 QStringLiteral("</Think>"), QStringLiteral("<|channel>thought"),
                                 QStringLiteral("<|CHANNEL>Thought"), QStringLiteral("<channel|>"), QStringLiteral("a"),
                                 QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("<"), QStringLiteral("think>")};
        QRandomGenerator random(35);
        for (int round = 0; round < 5000; ++round) {
            QString text;
            const int count = int(random.bounded(0, 10));
            for (int i = 0; i < count; ++i)
                text += pieces.at(int(random.bounded(int(pieces.size()))));
            QCOMPARE(removingReasoning(text), reasoningRemovedByPatterns(text));
        }
    }

    // Texts that make a scan per opening quadratic; their time is measured by
    // bench/kavo_bench_hostile_text.
    void reasoningRemovalIsLinear_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unclosed openings") << QStringLiteral("<think>").repeated(300'000) << QString();
        QTest::newRow("unclosed channels") << QStringLiteral("<|channel>thought").repeated(120'000) << QString();
        QTest::newRow("closed blocks") << QStringLiteral("<think>a</think>b").repeated(120'000)
                                       << QStringLiteral("b").repeated(120'000);
    }

    void reasoningRemovalIsLinear()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(removingReasoning(text), expected);
    }
};

KAVO_TEST(TestMessageTextPreparation)
#include "TestMessageTextPreparation.moc"
