#include "support/TestRegistry.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownRendering.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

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
};

KAVO_TEST(TestLongTextMeasuring)
#include "TestLongTextMeasuring.moc"
