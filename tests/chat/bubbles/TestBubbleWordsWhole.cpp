#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "support/TestRegistry.h"
#include "support/WordBreaks.h"
#include "text/BubbleTextView.h"
#include "text/MarkdownTypeScale.h"
#include "text/SelectableTextHost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

namespace {

QString addedMessage(const QString& text, bool user)
{
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("message_add")},
                            {QStringLiteral("text"), text},
                            {QStringLiteral("is_user"), user}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

const QString kPlanTable = QStringLiteral("Here is a **short plan**.\n\n"
                                          "| Step | What to do | Minutes |\n|---|---|---|\n"
                                          "| Look | Walk round the beds and note what grows where | 5 |\n"
                                          "| Change | Move the tomatoes to the sunny side of the fence | 20 |\n");

} // namespace

// A bubble beside the room its row keeps free wraps its text between words: the room gives way
// before a word or a table's column would be cut. Large text in a wide column is the same as
// ordinary text in a narrow one, so the rows below go down to the widths where words barely fit.
class TestBubbleWordsWhole : public QObject
{
    Q_OBJECT
private:
    struct Transcript
    {
        ChatViewModel model;
        ChatMessageList list{&model};
        explicit Transcript(int width, const QString& before = {})
        {
            MessageBubble::Fields base;
            base.renderCache = list.renderCache();
            list.setRowContentFactory(MessageBubble::factory(base));
            list.resize(width, 700);
            if (!before.isEmpty())
                model.handleStreamEvent(addedMessage(before, false));
            list.show();
        }
        BubbleTextView* textOf(int index)
        {
            if (index >= model.messages().size())
                return nullptr;
            MessageBubbleRow* row = list.messageRow(model.messages().at(index).id());
            auto* bubble = row ? qobject_cast<MessageBubble*>(row->content()) : nullptr;
            return bubble && bubble->textView() && bubble->textView()->isVisible()
                       ? bubble->textView()->host()->textView()
                       : nullptr;
        }
    };

    static void rows()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("user");
        const QString asked = QStringLiteral("please save a deliverable second");
        for (int width : {300, 330, 360, 420, 520}) {
            QTest::addRow("asked at %d", width) << width << 1.0 << asked << true;
            QTest::addRow("table at %d", width) << width << 1.0 << kPlanTable << false;
        }
        // Text half as large again, as at 144 dots an inch.
        for (int width : {340, 380, 480}) {
            QTest::addRow("asked large at %d", width) << width << 1.5 << asked << true;
            QTest::addRow("table large at %d", width) << width << 1.5 << kPlanTable << false;
        }
    }

    static QString described(const QStringList& broken)
    {
        return QStringLiteral("broken over two lines: %1").arg(broken.join(QStringLiteral(", ")));
    }

private slots:
    void noWordBreaksOverTwoLines_data() { rows(); }
    void noWordBreaksOverTwoLines()
    {
        QFETCH(int, width);
        QFETCH(double, scale);
        QFETCH(QString, text);
        QFETCH(bool, user);
        Transcript t(width);
        QVERIFY(QTest::qWaitForWindowExposed(&t.list));
        t.model.handleStreamEvent(addedMessage(text, user));
        QTRY_VERIFY(t.textOf(0));
        BubbleTextView* view = t.textOf(0);
        if (scale != 1.0)
            scaleRenderedText(*view->document(), {14 * scale, 3.5 * scale});
        QTRY_VERIFY2(WordBreaks::brokenWords(*view->document()).isEmpty(),
                     qPrintable(described(WordBreaks::brokenWords(*view->document()))));
    }

    // Where the row holds a table's columns with their words whole, the bubble shows the table
    // whole instead of scrolling it under the room kept free.
    void aTableTheRowHoldsIsShownWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beforeShowing");
        for (int width : {420, 520, 640}) {
            QTest::addRow("arriving at %d", width) << width << false;
            QTest::addRow("there before showing at %d", width) << width << true;
        }
    }
    void aTableTheRowHoldsIsShownWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, beforeShowing);
        Transcript t(width, beforeShowing ? kPlanTable : QString());
        QVERIFY(QTest::qWaitForWindowExposed(&t.list));
        if (!beforeShowing)
            t.model.handleStreamEvent(addedMessage(kPlanTable, false));
        QTRY_VERIFY(t.textOf(0));
        BubbleTextView* view = t.textOf(0);
        QTRY_VERIFY2(view->tableScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("the table scrolls by %1 px in a view of %2; its columns need %3")
                                    .arg(view->tableScrollBar()->maximum())
                                    .arg(view->viewport()->width())
                                    .arg(view->parentWidget()->minimumSizeHint().width())));
        QVERIFY2(view->document()->size().width() <= view->viewport()->width() + 1,
                 qPrintable(QStringLiteral("the text is %1 px wide in a view of %2")
                                .arg(view->document()->size().width())
                                .arg(view->viewport()->width())));
    }
};

KAVO_TEST(TestBubbleWordsWhole)
#include "TestBubbleWordsWhole.moc"
