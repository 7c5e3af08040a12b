#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "support/TestRegistry.h"
#include "text/BubbleTextView.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

QString addedReply(const QString& text)
{
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("message_add")},
                            {QStringLiteral("text"), text},
                            {QStringLiteral("is_user"), false}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

const QString kWideTable = QStringLiteral("A wide one:\n\n| Name | Value | Note |\n|---|---|---|\n"
                                          "| Pneumonoultramicroscopicsilicovolcanoconiosisxx | 12 | fine |\n"
                                          "| short | 13 | ok |\n\nAnd after it a paragraph of several words.");
const QString kInvoice = QStringLiteral("The invoice (4471) is from **Blue Heron Bicycles** for 312 euros.\n\n"
                                        "| Field | Value |\n|---|---|\n| Number | 4471 |\n| Amount | 312 euros |\n\n"
                                        "A paragraph under the table with enough words in it to wrap somewhere along.");
const QString kShortList = QStringLiteral("Sure. A short answer with a list:\n\n1. one\n2. two\n3. three\n\n"
                                          "`inline code` and **bold**, with a last sentence long enough to wrap.");

// A side pane's transcript: replies stacked in a scroll area that fits its content to its width.
struct SidePane
{
    QScrollArea scroll;
    QWidget* content = new QWidget;
    QVBoxLayout* rows = new QVBoxLayout(content);
    MessageBubble* bubble = nullptr;

    SidePane(const QString& reply, int width)
    {
        scroll.setWidgetResizable(true);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rows->setContentsMargins(10, 0, 10, 8);
        scroll.setWidget(content);
        MessageBubble::Fields fields;
        fields.message = ChatMessage(reply, false, BubbleType::agent);
        bubble = new MessageBubble(fields, content);
        rows->addWidget(bubble);
        rows->addStretch(1);
        scroll.resize(width, 600);
    }
};

// The main transcript with one reply.
struct Transcript
{
    ChatViewModel model;
    ChatMessageList list{&model};

    Transcript(const QString& reply, int width)
    {
        MessageBubble::Fields base;
        base.renderCache = list.renderCache();
        list.setRowContentFactory(MessageBubble::factory(base));
        list.resize(width, 700);
        list.show();
        model.handleStreamEvent(addedReply(reply));
    }
    MessageBubble* bubble()
    {
        MessageBubbleRow* row = model.messages().isEmpty() ? nullptr : list.messageRow(model.messages().first().id());
        auto* bubble = row ? qobject_cast<MessageBubble*>(row->content()) : nullptr;
        return bubble && bubble->textView() && bubble->textView()->isVisible() ? bubble : nullptr;
    }
};

// Lines of running text (outside tables) that broke with room left for their next word.
QStringList linesBrokenEarly(QTextDocument& document, qreal width)
{
    document.documentLayout()->documentSize();
    const QFontMetricsF metrics(document.defaultFont());
    QStringList early;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || QTextCursor(block).currentTable())
            continue;
        const QString text = block.text();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int next = layout->lineAt(i + 1).textStart();
            int end = next;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            const qreal word = metrics.horizontalAdvance(text.mid(next, end - next));
            if (line.naturalTextWidth() + word < width - 2 * metrics.averageCharWidth())
                early.append(QStringLiteral("%1 (%2 of %3)").arg(text.mid(line.textStart(), line.textLength()).trimmed())
                                 .arg(line.naturalTextWidth()).arg(width));
        }
    }
    return early;
}

} // namespace

// A reply uses the width its row gives it at every width, and never more than its column: a
// table wider than that slides sideways inside the reply, by the keyboard too, its paragraphs
// staying put, and never scrolls the transcript.
class TestReplyTakesItsColumn : public QObject
{
    Q_OBJECT
private slots:
    void aReplyWrapsAtTheWidthItsRowGives_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<int>>("widths");
        const QList<QList<int>> walks{{600, 900}, {900, 420, 900}, {420, 1200}, {1200, 600}};
        for (const QList<int>& walk : walks) {
            QString name;
            for (int width : walk)
                name += QStringLiteral("-%1").arg(width);
            QTest::addRow("list%s", qPrintable(name)) << kShortList << walk;
            QTest::addRow("table%s", qPrintable(name)) << kInvoice << walk;
        }
    }
    void aReplyWrapsAtTheWidthItsRowGives()
    {
        QFETCH(QString, reply);
        QFETCH(QList<int>, widths);
        Transcript t(reply, widths.first());
        QVERIFY(QTest::qWaitForWindowExposed(&t.list));
        QTRY_VERIFY(t.bubble());
        for (int width : widths) {
            t.list.resize(width, 700);
            MessageBubble* bubble = t.bubble();
            SelectableTextHost* host = bubble->textView()->host();
            const QMargins margins = bubble->bubble()->layout()->contentsMargins();
            const int column = bubble->stack()->width() - margins.left() - margins.right();
            QTRY_VERIFY2(linesBrokenEarly(*host->document(), column).isEmpty(),
                         qPrintable(QStringLiteral("at %1: %2").arg(width).arg(linesBrokenEarly(*host->document(), column).join(QStringLiteral("; ")))));
            QVERIFY(host->width() <= column);
        }
    }

    void aNarrowPaneNeverScrollsSideways_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("width");
        for (int width : {300, 380, 480}) {
            QTest::addRow("wide table at %d", width) << kWideTable << width;
            QTest::addRow("invoice at %d", width) << kInvoice << width;
            QTest::addRow("list at %d", width) << kShortList << width;
        }
    }
    void aNarrowPaneNeverScrollsSideways()
    {
        QFETCH(QString, reply);
        QFETCH(int, width);
        SidePane pane(reply, width);
        pane.scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane.scroll));
        QWidget* viewport = pane.scroll.viewport();
        QTRY_VERIFY(pane.bubble->textView() && pane.bubble->textView()->isVisible());
        QTRY_COMPARE(pane.content->width(), viewport->width());
        QCOMPARE(pane.scroll.horizontalScrollBar()->maximum(), 0);
        // The reply's text, and so the start of each of its lines, lies within the pane.
        SelectableTextHost* host = pane.bubble->textView()->host();
        const QRect shown(host->mapTo(viewport, QPoint()), host->size());
        QVERIFY2(shown.left() >= 0 && shown.right() < viewport->width(),
                 qPrintable(QStringLiteral("text at %1..%2 in a pane %3 wide")
                                .arg(shown.left()).arg(shown.right()).arg(viewport->width())));
    }

    void aWideTableScrollsByTheKeyboard_data()
    {
        QTest::addColumn<bool>("sidePane");
        QTest::addColumn<int>("width");
        for (int width : {320, 380, 480}) {
            QTest::addRow("transcript at %d", width) << false << width;
            QTest::addRow("side pane at %d", width) << true << width;
        }
    }
    void aWideTableScrollsByTheKeyboard()
    {
        QFETCH(bool, sidePane);
        QFETCH(int, width);
        std::unique_ptr<SidePane> pane;
        std::unique_ptr<Transcript> transcript;
        QWidget* window = nullptr;
        if (sidePane) {
            pane = std::make_unique<SidePane>(kWideTable, width);
            pane->scroll.show();
            window = &pane->scroll;
        } else {
            transcript = std::make_unique<Transcript>(kWideTable, width);
            window = &transcript->list;
        }
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto bubble = [&]() -> MessageBubble* {
            if (pane)
                return pane->bubble->textView() && pane->bubble->textView()->isVisible() ? pane->bubble : nullptr;
            return transcript->bubble();
        };
        QTRY_VERIFY(bubble());
        BubbleTextView* text = bubble()->textView()->host()->textView();
        QScrollBar* bar = text->tableScrollBar();
        QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);
        // Where the paragraphs before and after the table stand in the view, and the table.
        QTextDocument& document = *text->document();
        const auto shownAt = [&](const QTextBlock& block) {
            return document.documentLayout()->blockBoundingRect(block).translated(-text->horizontalScrollBar()->value(), 0);
        };
        const QTextBlock before = document.begin();
        const QTextBlock after = document.lastBlock();
        QTextBlock inTable = before;
        while (inTable.isValid() && !QTextCursor(inTable).currentTable())
            inTable = inTable.next();
        QVERIFY(inTable.isValid());
        const QRectF beforeAt = shownAt(before);
        const QRectF afterAt = shownAt(after);
        const QRectF tableAt = shownAt(inTable);
        QVERIFY(bar->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(heard);
        QCOMPARE(heard->role(), QAccessible::ScrollBar);
        QVERIFY(!heard->text(QAccessible::Name).isEmpty());
        bar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar, Qt::Key_Right);
        QVERIFY(bar->value() > 0);
        QTest::keyClick(bar, Qt::Key_Left);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(bar, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        // Only the table moves; the paragraphs stay put and keep wrapping at the reply's width.
        QCOMPARE(shownAt(inTable).left(), tableAt.left() - bar->maximum());
        QCOMPARE(shownAt(before), beforeAt);
        QCOMPARE(shownAt(after), afterAt);
        QVERIFY(afterAt.right() <= text->viewport()->width() + 0.5);
        QTest::keyClick(bar, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        // Shift turns the wheel sideways over the text.
        const QPointF at(text->viewport()->rect().center());
        QWheelEvent wheel(at, text->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(text->viewport(), &wheel);
        QVERIFY(bar->value() > 0);
    }
};

KAVO_TEST(TestReplyTakesItsColumn)
#include "TestReplyTakesItsColumn.moc"
