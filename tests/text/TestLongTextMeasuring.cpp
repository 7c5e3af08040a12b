#include "support/TestRegistry.h"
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

} // namespace

// A long text is measured on the layout it is shown with: no private copy lays it all out again
// for a second width, and once it is shown at a width its size there is exact.
class TestLongTextMeasuring : public QObject
{
    Q_OBJECT
private slots:
    void secondWidthMakesNoCopy_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("copies");
        QTest::newRow("short text is measured on copies") << 2000 << true;
        QTest::newRow("long text makes none") << 200'000 << false;
    }

    void secondWidthMakesNoCopy()
    {
        QFETCH(int, length);
        QFETCH(bool, copies);
        SelectableTextHost host;
        host.setDocument(longRunDocument(length));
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
