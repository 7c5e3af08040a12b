#include "support/TestRegistry.h"
#include "text/BubbleTextView.h"
#include "text/InlineMarkdownDocument.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownStyledText.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kQuickReply = QStringLiteral(
    "Here is a **short plan** for: Plan the pond\n\n"
    "1. Look at what is there\n"
    "2. Change one thing\n\n"
    "| Step | What to do | Minutes |\n"
    "|---|---|---:|\n"
    "| Look | Walk round the beds and note what grows where | 5 |\n"
    "| Change | Move the tomatoes to the sunny side of the fence | 20 |\n\n"
    "```python\nprint(\"done\")\n```\n\n"
    "> A quoted line to finish.");

} // namespace

// A text given the size it asks for shows all of itself from its first line: laid out at the width
// it says it uses, it is no taller than it said.
class TestShownTextFits : public QObject
{
    Q_OBJECT
private slots:
    void textFitsTheSizeItAsksFor_data()
    {
        QTest::addColumn<qreal>("measurementWidth");
        for (qreal width : {300.0, 378.0, 396.0, 398.0, 401.0, 455.5, 560.0})
            QTest::addRow("%g", width) << width;
    }

    void textFitsTheSizeItAsksFor()
    {
        QFETCH(qreal, measurementWidth);
        const MarkdownColors colors{Qt::black, Qt::blue, QColor(0, 0, 0, 26)};
        InlineMarkdownDocument document({MarkdownFonts::system(13), colors.text, colors.link, colors.codeBackground, 2},
                                        measurementWidth);
        document.update(kQuickReply, kQuickReply.size());
        QWidget window;
        auto* host = new SelectableTextHost(&window);
        host->measurementWidth = measurementWidth;
        host->setDocument(document.document());
        const QSize wanted = host->sizeHint();
        host->setGeometry(0, 0, wanted.width(), wanted.height());
        window.resize(wanted + QSize(20, 20));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTextDocument* shown = host->textView()->document();
        QTRY_COMPARE(host->textView()->width(), wanted.width());
        const qreal height = shown->documentLayout()->documentSize().height();
        QVERIFY2(height <= wanted.height(), qPrintable(QStringLiteral("%1 high in %2 × %3").arg(height).arg(wanted.width()).arg(wanted.height())));
        QCOMPARE(host->textView()->verticalScrollBar()->value(), 0);
        QCOMPARE(host->heightForWidth(wanted.width()), wanted.height());
    }

    // Placed on one side of a wider column, the text is as high as at the width it takes there.
    void textOnOneSideOfAWiderColumnFits_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::newRow("measurement width") << true;
        QTest::newRow("widest width") << false;
    }

    void textOnOneSideOfAWiderColumnFits()
    {
        QFETCH(bool, measured);
        const MarkdownColors colors{Qt::black, Qt::blue, QColor(0, 0, 0, 26)};
        InlineMarkdownDocument document({MarkdownFonts::system(13), colors.text, colors.link, colors.codeBackground, 2},
                                        398);
        document.update(kQuickReply);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* host = new SelectableTextHost;
        if (measured)
            host->measurementWidth = 398;
        else
            host->setWidestWidth(398);
        host->setDocument(document.document());
        layout->addWidget(host, 0, Qt::AlignLeft);
        layout->addStretch(1);
        column.resize(640, 900);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTextDocument* shown = host->textView()->document();
        QTRY_VERIFY2(shown->size().height() <= host->height() && host->width() <= 398,
                     qPrintable(QStringLiteral("%1 high in %2 × %3").arg(shown->size().height()).arg(host->width()).arg(host->height())));
        QCOMPARE(host->textView()->verticalScrollBar()->value(), 0);
    }

    // A text that grew while its view was shorter than it (a streaming reply whose bubble is
    // measured a turn later) shows from its first line once the view has room.
    void grownTextShowsFromItsFirstLine()
    {
        const MarkdownColors colors{Qt::black, Qt::blue, QColor(0, 0, 0, 26)};
        InlineMarkdownDocument document({MarkdownFonts::system(13), colors.text, colors.link, colors.codeBackground, 2},
                                        378);
        QWidget window;
        auto* host = new SelectableTextHost(&window);
        host->measurementWidth = 378;
        window.resize(500, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (qsizetype shown = 12; shown < kQuickReply.size() + 12; shown += 12) {
            const QString text = kQuickReply.left(shown);
            document.update(text, std::max<qsizetype>(0, text.size() - 1));
            host->setDocument(document.document());
            // The view keeps the size it had until its bubble is measured again.
            QCoreApplication::processEvents();
            if (shown % 36 == 0)
                host->setGeometry(0, 0, host->sizeHint().width(), host->sizeHint().height());
        }
        document.update(kQuickReply);
        host->setGeometry(0, 0, host->sizeHint().width(), host->sizeHint().height());
        QTRY_COMPARE(host->textView()->verticalScrollBar()->value(), 0);
        QCOMPARE(host->textView()->horizontalScrollBar()->value(), 0);
    }
};

KAVO_TEST(TestShownTextFits)
#include "TestShownTextFits.moc"
