#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "support/ReplyCompleteness.h"
#include "support/TestRegistry.h"
#include "text/BubbleTextView.h"
#include "text/SelectableTextHost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTextDocument>

namespace {

QString streamEvent(const QString& type, const QString& text, bool user = false)
{
    QJsonObject event{{QStringLiteral("type"), type}, {QStringLiteral("text"), text}};
    if (type == QLatin1String("message_add"))
        event.insert(QStringLiteral("is_user"), user);
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

} // namespace

// Very long messages are laid out at the width their bubble ends up with.
class TestLongMessagesShownWhole : public QObject
{
    Q_OBJECT
private:
    struct Transcript
    {
        ChatViewModel model;
        ChatMessageList list{&model};
        explicit Transcript(int width)
        {
            MessageBubble::Fields base;
            base.renderCache = list.renderCache();
            list.setRowContentFactory(MessageBubble::factory(base));
            list.resize(width, 700);
            list.show();
        }
        MessageBubble* bubbleOf(int index)
        {
            if (index >= model.messages().size())
                return nullptr;
            MessageBubbleRow* row = list.messageRow(model.messages().at(index).id());
            return row ? qobject_cast<MessageBubble*>(row->content()) : nullptr;
        }
    };

private slots:
    // A long paste is first laid out before its bubble has its width (a few points): it ends up
    // wrapped at the width it may take, as a short message would be.
    void longPasteTakesTheWidthItMay()
    {
        Transcript t(1000);
        QVERIFY(QTest::qWaitForWindowExposed(&t.list));
        QString paste;
        for (int i = 0; paste.size() < 200'000; ++i)
            paste += QStringLiteral("line %1 of the pasted log with some words in it\n").arg(i);
        t.model.handleStreamEvent(streamEvent(QStringLiteral("message_add"), paste, true));
        QTRY_VERIFY_WITH_TIMEOUT(t.bubbleOf(0) && t.bubbleOf(0)->bubble() && t.bubbleOf(0)->bubble()->isVisible(), 20000);
        MessageBubble* mine = t.bubbleOf(0);
        // Row padding 12 on each side, 8 between the stack and the 200 points kept free.
        const int mayTake = mine->width() - 24 - 8 - 200;
        QTRY_VERIFY2_WITH_TIMEOUT(mine->bubble()->width() >= mayTake - 80,
                                  qPrintable(QStringLiteral("the paste is %1 px wide; it may take %2 px")
                                                 .arg(mine->bubble()->width())
                                                 .arg(mayTake)),
                                  20000);
        BubbleTextView* view = mine->textView()->host()->textView();
        QTRY_VERIFY_WITH_TIMEOUT(!ReplyCompleteness::firstBlockOutside(view->document(), view->viewport()->rect()), 20000);
    }
};

KAVO_TEST(TestLongMessagesShownWhole)
#include "TestLongMessagesShownWhole.moc"
