#include "QuickTextChunks.h"
#include "quickpanel/QuickPanelSizing.h"
#include "quickpanel/QuickPanelTexts.h"
#include "quickpanel/QuickReplyCleaner.h"
#include "quickpanel/QuickReplyTextView.h"
#include "quickpanel/QuickTextMeasures.h"
#include "support/TestRegistry.h"
#include "text/GraphemeText.h"
#include "text/InlineMarkdownDocument.h"
#include "text/MarkdownRenderer.h"
#include "text/SelectableTextHost.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

namespace {

// The longest line, in characters, as the size estimate splits lines.
qsizetype quickLongestLine(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    qsizetype longest = 0;
    for (const QString& line : unified.split(u'\n'))
        longest = std::max(longest, GraphemeText::count(line));
    return longest;
}

// A reply made of the pieces the cleaning and counting rules care about.
QString quickRandomReply(quint32 seed, int pieces)
{
    static const QStringList parts{
        QStringLiteral("**"), QStringLiteral("*"), QStringLiteral(":"), QStringLiteral(":**"), QStringLiteral("Label"),
        QStringLiteral(" "), QStringLiteral("word"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"),
        QStringLiteral("e\u0301"), QStringLiteral("\U0001F1EB\U0001F1F7"), QStringLiteral("\U0001F468\u200D\U0001F469"),
        QStringLiteral("\u0301"), QStringLiteral("\t"), QStringLiteral("**Note:**x"), QString(70, u'a'),
    };
    QRandomGenerator random(seed);
    QString reply;
    for (int i = 0; i < pieces; ++i)
        reply += parts.at(random.bounded(int(parts.size())));
    return reply;
}

} // namespace

class TestQuickReplyIncremental : public QObject
{
    Q_OBJECT

private slots:
    void cleaningFollowsTheWholeText_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("longestPiece");
        QTest::newRow("glued label") << QStringLiteral("**Summary:**Revenue grew. **Next:** steps") << 3;
        QTest::newRow("label star as the next character") << QStringLiteral("**a:***b **c:**") << 1;
        QTest::newRow("label waits for its next character") << QStringLiteral("intro **Long label here:**") << 2;
        QTest::newRow("crlf cut between its halves") << QStringLiteral("one\r\n**A:**b\r\r\ntwo\r") << 1;
        QTest::newRow("labels on many lines") << QStringLiteral("**A:**b\n**B:**c\n**C:** d\n") << 4;
        QTest::newRow("no stars at all") << QString(5000, u'w') << 50;
        for (quint32 seed = 1; seed <= 12; ++seed)
            QTest::addRow("random %u", seed) << quickRandomReply(seed, 300) << int(1 + seed % 9);
    }

    void cleaningFollowsTheWholeText()
    {
        QFETCH(QString, reply);
        QFETCH(int, longestPiece);
        QuickReplyCleaner cleaner;
        QString sofar;
        for (const QString& piece : quickTextChunks(reply, longestPiece, quint32(reply.size()))) {
            sofar += piece;
            bool changed = false;
            QCOMPARE(cleaner.update(sofar, &changed), QuickPanelTexts::cleanQuickReplyText(sofar));
            QVERIFY(changed);
            QVERIFY(!(cleaner.update(sofar, &changed), changed));
        }
        QCOMPARE(cleaner.restartCount(), 1);
    }

    void countsFollowTheWholeText_data() { cleaningFollowsTheWholeText_data(); }

    void countsFollowTheWholeText()
    {
        QFETCH(QString, reply);
        QFETCH(int, longestPiece);
        QuickTextMeasures measures(QuickPanelSizing::kBubbleCharactersPerLine);
        QString sofar;
        for (const QString& piece : quickTextChunks(reply, longestPiece, quint32(reply.size()) + 7)) {
            sofar += piece;
            measures.update(sofar);
            QCOMPARE(measures.characterCount(), GraphemeText::count(sofar));
            QCOMPARE(measures.estimatedLineCount(),
                     QuickPanelSizing::estimatedLineCount(sofar, QuickPanelSizing::kBubbleCharactersPerLine));
            QCOMPARE(measures.longestLine(), quickLongestLine(sofar));
        }
        QCOMPARE(measures.restartCount(), 1);
    }

    // A reply replaced by a different text (a final update, another message) starts again and is
    // right; an empty text is the start of any text.
    void aChangedTextStartsAgain()
    {
        QuickReplyCleaner cleaner;
        QuickTextMeasures measures(QuickPanelSizing::kBubbleCharactersPerLine);
        for (const QString& text : {QStringLiteral("**A:**b and more"), QStringLiteral("**A:**c"), QString(),
                                    QStringLiteral("x\r\n**B:**y")}) {
            QCOMPARE(cleaner.update(text), QuickPanelTexts::cleanQuickReplyText(text));
            measures.update(text);
            QCOMPARE(measures.characterCount(), GraphemeText::count(text));
            QCOMPARE(measures.estimatedLineCount(), QuickPanelSizing::estimatedLineCount(text, QuickPanelSizing::kBubbleCharactersPerLine));
        }
        QCOMPARE(cleaner.restartCount(), 3);
        QCOMPARE(measures.restartCount(), 3);
    }

    // The estimate with kept counts equals the one that counts every text afresh.
    void keptCountsGiveTheSameEstimate()
    {
        QuickPanelSizing::MessageTextCounts counts;
        QuickPanelSizing::Inputs inputs;
        inputs.showsTranscript = true;
        QuickPanelMessage question;
        question.isUser = true;
        question.text = QStringLiteral("What changed?");
        QuickPanelMessage reply;
        inputs.messages = {question, reply};
        const QString whole = quickRandomReply(99, 400);
        for (const QString& piece : quickTextChunks(whole, 40, 5)) {
            inputs.messages.last().text += piece;
            QuickPanelSizing::Inputs afresh = inputs;
            inputs.counts = &counts;
            QCOMPARE(QuickPanelSizing::layoutSignature(inputs), QuickPanelSizing::layoutSignature(afresh));
            QCOMPARE(QuickPanelSizing::preferredPanelHeight(inputs), QuickPanelSizing::preferredPanelHeight(afresh));
            QCOMPARE(QuickPanelSizing::preferredWidthProgress(inputs.messages, &counts),
                     QuickPanelSizing::preferredWidthProgress(afresh.messages));
            inputs.counts = nullptr;
        }
        QCOMPARE(counts.size(), 2);
        counts.keepOnly({question});
        QCOMPARE(counts.size(), 1);
    }

    // A streaming bubble renders once from scratch and then only its tail; what it shows is what
    // a rendering of the whole text shows.
    void streamingBubbleRendersOnlyItsTail()
    {
        const MarkdownColors colors{Qt::black, Qt::blue, QColor(0, 0, 0, 26)};
        QuickReplyTextView view(colors, 398);
        view.resize(398, 100);
        QString reply;
        for (int i = 0; i < 3000; ++i) {
            reply += i % 97 == 0 ? QStringLiteral("\n\n**Part %1:**next ").arg(i) : QStringLiteral("w%1 ").arg(i % 100);
            view.setText(reply, true);
        }
        view.setText(reply, false);
        QCOMPARE(view.fullRenderCount(), 1);
        QCOMPARE(view.markdown(), QuickPanelTexts::cleanQuickReplyText(reply));
        InlineMarkdownDocument whole(QuickReplyTextView::textStyle(colors), 398);
        whole.update(view.markdown());
        QCOMPARE(view.host()->document()->toPlainText(), whole.document()->toPlainText());
        QCOMPARE(view.host()->document()->blockCount(), whole.document()->blockCount());
        // A finished reply whose text then changes is rendered again, from scratch.
        view.setText(QStringLiteral("Replaced"), false);
        QCOMPARE(view.fullRenderCount(), 2);
        QCOMPARE(view.host()->document()->toPlainText(), QStringLiteral("Replaced"));
    }
};

KAVO_TEST(TestQuickReplyIncremental)
#include "TestQuickReplyIncremental.moc"
