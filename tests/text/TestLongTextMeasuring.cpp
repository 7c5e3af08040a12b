#include "support/TestRegistry.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownRendering.h"
#include "text/SelectableMarkdownText.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// A long reply: `length` characters of base64-like text, without white space.
std::shared_ptr<QTextDocument> longRunDocument(int length)
{
    std::shared_ptr<QTextDocument> document = MarkdownRendering::makeDocument();
    QString text;
    text.reserve(length);
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (int i = 0; i < length; ++i)
        text += alphabet[(i * 7 + i / 64) % alphabet.size()];
    QTextCursor(document.get()).insertText(text);
    return document;
}

// A reply of one table with `rows` rows of three short cells, far fewer than 64 K characters.
std::shared_ptr<QTextDocument> tableDocument(int rows)
{
    QString text = QStringLiteral("| Name | Size | State |\n|---|---|---|\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("| f%1 | %2 | ok |\n").arg(i).arg(i % 97);
    return renderMarkdown(text, {Qt::black, Qt::blue, QColor(0, 0, 0, 26)}).toDocument();
}

} // namespace

// A long text is measured on the layout it is shown with: no private copy lays it all out again
// for a second width, and once it is shown at a width its size there is exact.
class TestLongTextMeasuring : public QObject
{
    Q_OBJECT
private slots:
    void secondWidthMakesNoCopy_data()
    {
        QTest::addColumn<bool>("table");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("copies");
        QTest::newRow("short text is measured on copies") << false << 2000 << true;
        QTest::newRow("long text makes none") << false << 200'000 << false;
        QTest::newRow("short table is measured on copies") << true << 60 << true;
        QTest::newRow("table of many cells makes none") << true << 1000 << false;
    }

    void secondWidthMakesNoCopy()
    {
        QFETCH(bool, table);
        QFETCH(int, length);
        QFETCH(bool, copies);
        SelectableTextHost host;
        host.setDocument(table ? tableDocument(length) : longRunDocument(length));
        host.resize(400, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(host.document()->textWidth(), 400.0);
        const int atSecondWidth = host.heightForWidth(300);
        QCOMPARE(host.measuringCopyCount() > 0, copies);
        QVERIFY(atSecondWidth > 0);

        // Shown at that width, the text answers with its own layout.
        host.resize(300, atSecondWidth);
        QCOMPARE(host.document()->textWidth(), 300.0);
        const qreal laidOut = host.document()->documentLayout()->documentSize().height();
        QCOMPARE(host.heightForWidth(300), int(std::ceil(laidOut - 1e-9)));
        QCOMPARE(host.measuringCopyCount() > 0, copies);
    }

    // Styled runs lay out far more slowly than plain text: a text of many of them, though much
    // shorter than a long text, is measured on its shown layout alone too.
    void manyStyledRunsMakeNoCopy()
    {
        SelectableTextHost host;
        host.setDocument(renderMarkdown(QStringLiteral("**a").repeated(20'000), {Qt::black, Qt::blue, QColor(0, 0, 0, 26)})
                             .toDocument());
        QVERIFY(host.document()->characterCount() < 64 * 1024);
        host.resize(400, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(host.heightForWidth(300) > 0);
        QVERIFY(host.sizeThatFits(std::nullopt).height() > 0);
        QCOMPARE(host.measuringCopyCount(), 0);
    }

    void unlimitedSizeOfLongTextIsItsWidestWidth()
    {
        SelectableTextHost host;
        host.setDocument(longRunDocument(200'000));
        host.setWidestWidth(420);
        host.resize(420, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QSize unlimited = host.sizeThatFits(std::nullopt);
        QCOMPARE(unlimited.width(), 420);
        QCOMPARE(unlimited.height(), host.heightForWidth(420));
        QCOMPARE(host.measuringCopyCount(), 0);
    }

    void wrappedTextTakesItsWidestWidth_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("short text") << 20'000;
        QTest::newRow("long text") << 200'000;
    }

    // Text that wraps at the widest width it may take answers that width for its unlimited size,
    // however long it is, though its lines stop short of it: a bubble hugging them once the text
    // passed the length measured on the shown layout alone would lay all of it out again.
    void wrappedTextTakesItsWidestWidth()
    {
        QFETCH(int, length);
        // One letter over and over: every line is as wide, a little narrower than the host.
        std::shared_ptr<QTextDocument> document = MarkdownRendering::makeDocument();
        QTextCursor(document.get()).insertText(QStringLiteral("a").repeated(length));
        SelectableTextHost host;
        host.setDocument(document);
        host.setWidestWidth(400);
        host.resize(400, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(host.document()->textWidth(), 400.0);
        QVERIFY(std::ceil(host.document()->idealWidth() - 1e-9) < 400);
        QCOMPARE(host.sizeThatFits(std::nullopt).width(), 400);
        QCOMPARE(host.sizeHint().width(), 400);
    }

    void columnTextIsMeasuredOnItsShownLayout_data()
    {
        QTest::addColumn<int>("columnWidth");
        QTest::addColumn<QString>("markdown");
        QString paragraphs;
        for (int i = 0; i < 30; ++i)
            paragraphs += QStringLiteral("Paragraph %1 with **bold** words and a [link](https://example.com) that runs "
                                         "on past the width of the column it is shown in.\n\n")
                              .arg(i);
        QTest::newRow("wrapping text, narrow column") << 500 << paragraphs;
        QTest::newRow("wrapping text, column wider than its measure") << 1100 << paragraphs;
        QTest::newRow("one short line") << 500 << QStringLiteral("A short line.");
        QTest::newRow("table") << 500 << QStringLiteral("| a | b |\n|---|---|\n| one | two |\n| three | four |\n");
    }

    // A page's text in a column: shown whole at the width it gets, without a private copy laid
    // out for any width the layouts ask about.
    void columnTextIsMeasuredOnItsShownLayout()
    {
        QFETCH(int, columnWidth);
        QFETCH(QString, markdown);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        auto* text = new SelectableMarkdownText;
        text->setMaxWidth(900);
        text->setMarkdown(markdown);
        layout->addWidget(text, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        column.resize(columnWidth, 4000);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        SelectableTextHost* host = text->host();
        QTRY_COMPARE(host->document()->textWidth(), qreal(host->width()));
        const auto laidOutHeight = [host] {
            return int(std::ceil(host->document()->documentLayout()->documentSize().height() - 1e-9));
        };
        QTRY_COMPARE(host->height(), laidOutHeight());
        QVERIFY(host->width() <= 900);
        QVERIFY(host->width() <= columnWidth);
        QCOMPARE(host->measuringCopyCount(), 0);
    }

    void expectedWidthIsTheOnlyWidthLaidOutAt_data()
    {
        QTest::addColumn<bool>("columnText");
        QTest::newRow("host of a page's column") << false;
        QTest::newRow("Markdown text told its column") << true;
    }

    // A text whose column width is known before it is placed there is laid out once, at the width
    // it is shown at, however the layouts ask about it and however it is then shown.
    void expectedWidthIsTheOnlyWidthLaidOutAt()
    {
        QFETCH(bool, columnText);
        QString paragraphs;
        for (int i = 0; i < 40; ++i)
            paragraphs += QStringLiteral("Paragraph %1 with **bold** words and a [link](https://example.com) that runs "
                                         "on past the width of the column it is shown in.\n\n")
                              .arg(i);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        column.resize(560, 6000);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        const int columnWidth = layout->contentsRect().width();
        QVERIFY(columnWidth > 100);

        std::shared_ptr<QTextDocument> document =
            renderMarkdown(paragraphs, {Qt::black, Qt::blue, QColor(0, 0, 0, 26)}).toDocument();
        // Each full layout of the document reports an update of all of it.
        QList<qreal> laidOutAt;
        QObject::connect(document->documentLayout(), &QAbstractTextDocumentLayout::update, &column,
                         [&laidOutAt, raw = document.get()] { laidOutAt << raw->textWidth(); });
        SelectableTextHost* host = nullptr;
        QWidget* placed = nullptr;
        if (columnText) {
            auto* text = new SelectableMarkdownText(&column);
            text->setMaxWidth(900);
            text->setColumnWidth(columnWidth);
            host = text->host();
            placed = text;
        } else {
            host = new SelectableTextHost(&column);
            host->setMeasuresOnlyShownLayout(true);
            host->measurementWidth = 900;
            host->setExpectedWidth(columnWidth);
            placed = host;
        }
        laidOutAt.clear();
        host->setDocument(document);
        layout->addWidget(placed, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        QTRY_COMPARE(host->width(), columnWidth);
        const auto laidOutHeight = [host] {
            return int(std::ceil(host->document()->documentLayout()->documentSize().height() - 1e-9));
        };
        QTRY_COMPARE(host->height(), laidOutHeight());
        QCOMPARE(host->document()->textWidth(), qreal(columnWidth));
        QCOMPARE(laidOutAt, QList<qreal>{qreal(columnWidth)});
    }
};

KAVO_TEST(TestLongTextMeasuring)
#include "TestLongTextMeasuring.moc"
