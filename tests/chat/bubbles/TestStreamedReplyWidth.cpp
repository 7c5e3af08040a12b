#include "chat/bubbles/BubbleSideRoomLayout.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "support/TestRegistry.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

const QString kTyres = QStringLiteral("Tyre pressure depends on width and weight:\n\n- 28 mm: about 5.5 bar\n"
                                      "- 32 mm: about 4.5 bar\n\nCheck weekly.");
const QString kDrivetrain = QStringLiteral("Understood. **Next step**: clean the drivetrain with degreaser, then oil each link once.");

QString eventText(const QJsonObject& event)
{
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

// The transcript of the main window, its rows built as the application builds them.
struct WalkTranscript
{
    ChatViewModel model;
    ChatMessageList list{&model};

    explicit WalkTranscript(int width)
    {
        MessageBubble::Fields base;
        base.renderCache = list.renderCache();
        list.setRowContentFactory(ChatTranscriptRowContent::factory(base, list.rowActions(), {}));
        list.resize(width, 600);
        list.show();
    }
    void add(const QString& text, bool isUser)
    {
        model.handleStreamEvent(eventText({{QStringLiteral("type"), QStringLiteral("message_add")},
                                           {QStringLiteral("text"), text},
                                           {QStringLiteral("is_user"), isUser}}));
    }
    void chunk(const QString& text)
    {
        model.handleStreamEvent(eventText({{QStringLiteral("type"), QStringLiteral("chunk")}, {QStringLiteral("text"), text}}));
    }
    void finish(const QString& text)
    {
        model.handleStreamEvent(eventText({{QStringLiteral("type"), QStringLiteral("message_update")}, {QStringLiteral("text"), text}}));
    }
    MessageBubble* reply() const
    {
        MessageBubbleRow* row = model.messages().isEmpty() ? nullptr : list.messageRow(model.messages().last().id());
        auto* content = row ? qobject_cast<ChatTranscriptRowContent*>(row->content()) : nullptr;
        MessageBubble* bubble = content ? content->bubble() : nullptr;
        return bubble && bubble->textView() && bubble->textView()->isVisible() ? bubble : nullptr;
    }
};

// The reply's text as laid out: its width, then every line it wraps into.
QStringList layoutOf(MessageBubble* bubble)
{
    SelectableTextHost* host = bubble->textView()->host();
    const auto document = host->document();
    document->documentLayout()->documentSize();
    QStringList lines{QStringLiteral("width %1").arg(host->width())};
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            lines.append(block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()).trimmed());
    }
    return lines;
}

// The width the reply's row gives its content: all but the free side, unless the content needs more.
int widthTheRowGives(MessageBubble* bubble)
{
    auto* row = static_cast<BubbleSideRoomLayout*>(bubble->layout());
    return row->contentWidth(bubble->width());
}

// The reply's bubble is as wide as it asks to be within its stack, not the least it can take.
int shownWidth(MessageBubble* bubble)
{
    return bubble->bubble()->width();
}

int askedWidth(MessageBubble* bubble)
{
    return std::min(bubble->bubble()->sizeHint().width(), bubble->stack()->width());
}

} // namespace

// A reply streamed in pieces is laid out as wide as the same reply shown at once, while it
// streams and after it ends, in a narrow column beside a docked pane and in a wide one.
class TestStreamedReplyWidth : public QObject
{
    Q_OBJECT
private slots:
    void aStreamedReplyIsAsWideAsOneShownAtOnce_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("width");
        for (int width : {362, 420, 900}) {
            for (int piece : {0, 12}) {
                const QString how = piece ? QStringLiteral("in %1-character pieces").arg(piece) : QStringLiteral("at once");
                QTest::addRow("list %s at %d", qPrintable(how), width) << kTyres << piece << width;
                QTest::addRow("sentence %s at %d", qPrintable(how), width) << kDrivetrain << piece << width;
            }
        }
    }
    void aStreamedReplyIsAsWideAsOneShownAtOnce()
    {
        QFETCH(QString, reply);
        QFETCH(int, piece);
        QFETCH(int, width);

        WalkTranscript whole(width);
        QVERIFY(QTest::qWaitForWindowExposed(&whole.list));
        whole.add(QStringLiteral("What tyre pressure for 32 mm?"), true);
        whole.add(reply, false);
        whole.finish(reply);
        QTRY_VERIFY(!whole.model.messages().last().isStreaming);
        QTRY_VERIFY(whole.reply());
        QCOMPARE(shownWidth(whole.reply()), askedWidth(whole.reply()));
        const QStringList expected = layoutOf(whole.reply());

        WalkTranscript streamed(width);
        QVERIFY(QTest::qWaitForWindowExposed(&streamed.list));
        streamed.add(QStringLiteral("What tyre pressure for 32 mm?"), true);
        streamed.add(QString(), false);
        if (piece == 0) {
            streamed.chunk(reply);
        } else {
            for (qsizetype at = 0; at < reply.size(); at += piece) {
                streamed.chunk(reply.mid(at, piece));
                QTRY_COMPARE(streamed.model.messages().last().text, reply.left(at + piece));
                if (MessageBubble* bubble = streamed.reply())
                    QTRY_COMPARE(shownWidth(bubble), askedWidth(bubble));
            }
        }
        QTRY_COMPARE(streamed.model.messages().last().text, reply);
        QTRY_VERIFY(streamed.reply());
        QTRY_COMPARE(layoutOf(streamed.reply()).mid(1), layoutOf(whole.reply()).mid(1));
        streamed.finish(reply);
        QTRY_VERIFY(!streamed.model.messages().last().isStreaming);
        QTRY_VERIFY(streamed.reply());
        QTRY_COMPARE(layoutOf(streamed.reply()), expected);
        QCOMPARE(shownWidth(streamed.reply()), askedWidth(streamed.reply()));
        QCOMPARE(whole.reply()->stack()->width(), widthTheRowGives(whole.reply()));
    }
};

KAVO_TEST(TestStreamedReplyWidth)
#include "TestStreamedReplyWidth.moc"
