#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "support/ReplyCompleteness.h"
#include "support/TestRegistry.h"
#include "text/BubbleTextView.h"
#include "text/MarkdownRenderCache.h"
#include "text/SelectableTextHost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

namespace {

// A reply as the model writes one: a list, a table with a right-aligned column, a code block and
// a quote as its last block.
const QString kCompleteReply = QStringLiteral(
    "Here is a **short plan** for the garden.\n\n"
    "1. Look at what is there\n"
    "2. Change one thing\n\n"
    "| Tool | Cost | Notes |\n"
    "|---|---:|---|\n"
    "| Spade | 12.50 | Digging the beds |\n"
    "| Watering can | 8.00 | Every morning |\n\n"
    "```python\n"
    "def greet(name):\n"
    "    return \"Hello, \" + name\n"
    "```\n\n"
    "> A quoted line to finish.\n");

QString completeReplyEvent(const QString& type, const QString& text, bool user = false)
{
    QJsonObject event{{QStringLiteral("type"), type}, {QStringLiteral("text"), text}};
    if (type == QLatin1String("message_add"))
        event.insert(QStringLiteral("is_user"), user);
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

// The part of `widget` its ancestors up to `top` leave visible, in `widget`'s coordinates.
QRect visiblePart(QWidget* widget, QWidget* top)
{
    const QPoint origin = widget->mapToGlobal(QPoint());
    QRect visible(origin, widget->size());
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        visible &= QRect(w->mapToGlobal(QPoint()), w->size());
        if (w == top)
            break;
    }
    return visible.translated(-origin);
}

// Why the reply text of `bubble` is not shown whole (empty when it is).
QString incompleteness(MessageBubble* bubble)
{
    if (!bubble->textView())
        return QStringLiteral("no text view");
    BubbleTextView* view = bubble->textView()->host()->textView();
    QTextDocument* document = view->document();
    const QRect shown = visiblePart(view->viewport(), bubble);
    if (const auto outside = ReplyCompleteness::firstBlockOutside(document, shown))
        return QStringLiteral("block \"%1\" at %2,%3 %4×%5 outside the shown %6,%7 %8×%9 (document %10 high)")
            .arg(outside->text.left(40))
            .arg(outside->rect.x())
            .arg(outside->rect.y())
            .arg(outside->rect.width())
            .arg(outside->rect.height())
            .arg(shown.x())
            .arg(shown.y())
            .arg(shown.width())
            .arg(shown.height())
            .arg(document->size().height());
    const QString broken = ReplyCompleteness::brokenHeaderCell(document).first;
    if (!broken.isEmpty())
        return QStringLiteral("the header \"%1\" breaks inside a word").arg(broken);
    return {};
}

} // namespace

// Every block of a reply lies inside its bubble at every width the transcript is shown at, while
// it streams, after it ends, after the window is resized, and in a new reply at the new width.
class TestReplyCompleteness : public QObject
{
    Q_OBJECT
private slots:
    void everyBlockIsShownAtEveryWidth_data()
    {
        QTest::addColumn<bool>("modern");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("classic, narrow to wide") << false << QList<int>{760, 1040, 1600};
        QTest::newRow("classic, wide to narrow") << false << QList<int>{1600, 1040, 760};
        QTest::newRow("modern, narrow to wide") << true << QList<int>{760, 1040, 1600};
        QTest::newRow("modern, wide to narrow") << true << QList<int>{1600, 1040, 760};
    }

    void everyBlockIsShownAtEveryWidth()
    {
        QFETCH(bool, modern);
        QFETCH(QList<int>, widths);
        ChatViewModel model;
        ChatMessageList list(&model);
        list.setModernLayout(modern);
        MessageBubble::Fields base;
        base.renderCache = list.renderCache();
        list.setRowContentFactory(MessageBubble::factory(base));
        list.resize(widths.first(), 900);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        const auto reply = [&model](const QString& question) {
            model.handleStreamEvent(completeReplyEvent(QStringLiteral("message_add"), question, true));
            model.handleStreamEvent(completeReplyEvent(QStringLiteral("message_add"), QString()));
            for (qsizetype at = 0; at < kCompleteReply.size(); at += 12)
                model.handleStreamEvent(completeReplyEvent(QStringLiteral("chunk"), kCompleteReply.mid(at, 12)));
            model.handleStreamEvent(completeReplyEvent(QStringLiteral("message_update"), kCompleteReply));
        };
        const auto lastBubble = [&list, &model]() -> MessageBubble* {
            MessageBubbleRow* row = list.messageRow(model.messages().last().id());
            return row ? qobject_cast<MessageBubble*>(row->content()) : nullptr;
        };
        const auto shownWhole = [&](const char* when) {
            QTRY_VERIFY_WITH_TIMEOUT(!model.messages().last().isStreaming
                                         && model.messages().last().text == kCompleteReply && lastBubble()
                                         && lastBubble()->textView()
                                         && lastBubble()->textView()->host()->textView()->toPlainText().contains(
                                             QStringLiteral("A quoted line to finish.")),
                                     20000);
            QTRY_VERIFY2_WITH_TIMEOUT(incompleteness(lastBubble()).isEmpty(),
                                      qPrintable(QStringLiteral("%1 at %2 px: %3")
                                                     .arg(QLatin1String(when))
                                                     .arg(list.width())
                                                     .arg(incompleteness(lastBubble()))),
                                      5000);
        };

        reply(QStringLiteral("Plan the garden"));
        shownWhole("first reply");
        for (int width : widths.mid(1)) {
            list.resize(width, 900);
            shownWhole("after a resize");
            reply(QStringLiteral("And the hedge"));
            shownWhole("new reply");
        }
    }

    // A reply may take the whole row but the 200 points kept free on the user's side: a table
    // takes all of it, running text wraps only there.
    void replyTakesTheWidthItMay_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("width");
        const QString paragraph = QStringLiteral("The beds want digging before the frost comes, and the roses want "
                                                 "cutting back by a third; ")
                                      .repeated(8);
        for (int width : {760, 1040, 1600}) {
            QTest::addRow("table at %d", width) << kCompleteReply << width;
            QTest::addRow("paragraph at %d", width) << paragraph << width;
        }
    }

    void replyTakesTheWidthItMay()
    {
        QFETCH(QString, markdown);
        QFETCH(int, width);
        ChatViewModel model;
        ChatMessageList list(&model);
        MessageBubble::Fields base;
        base.renderCache = list.renderCache();
        list.setRowContentFactory(MessageBubble::factory(base));
        list.resize(width, 900);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        model.handleStreamEvent(completeReplyEvent(QStringLiteral("message_add"), QStringLiteral("Plan the garden"), true));
        model.handleStreamEvent(completeReplyEvent(QStringLiteral("message_add"), markdown));
        const auto bubbleOf = [&list, &model](int index) -> MessageBubble* {
            MessageBubbleRow* row = list.messageRow(model.messages().at(index).id());
            return row ? qobject_cast<MessageBubble*>(row->content()) : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(model.messages().size() == 2 && bubbleOf(0) && bubbleOf(1) && bubbleOf(1)->bubble() && bubbleOf(1)->bubble()->isVisible(),
                                 10000);
        MessageBubble* reply = bubbleOf(1);
        // Row padding 12 on each side, 8 between the stack and the 200 points kept free.
        const int mayTake = reply->width() - 24 - 8 - 200;
        const auto replyWidth = [reply] { return reply->bubble()->width(); };
        // Running text fills its lines up to a word's width short of the edge.
        QTRY_VERIFY2_WITH_TIMEOUT(replyWidth() <= mayTake && replyWidth() >= mayTake - 80,
                                  qPrintable(QStringLiteral("the reply is %1 px wide; it may take %2 px")
                                                 .arg(replyWidth())
                                                 .arg(mayTake)),
                                  5000);
        QTRY_VERIFY2_WITH_TIMEOUT(incompleteness(reply).isEmpty(), qPrintable(incompleteness(reply)), 5000);
        // The user's message hugs the trailing edge, inside the row's padding.
        MessageBubble* question = bubbleOf(0);
        const QRect mine(question->bubble()->mapTo(question, QPoint()), question->bubble()->size());
        QCOMPARE(mine.right(), question->width() - 12 - 1);
    }
};

KAVO_TEST(TestReplyCompleteness)
#include "TestReplyCompleteness.moc"
