#include "support/CopyingBubbleView.h"
#include "support/TestRegistry.h"
#include "text/MarkdownRenderer.h"

#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

const MarkdownColors kCopyColors{Qt::black, Qt::blue, QColor(0, 0, 0, 26)};
const QString kCode = QStringLiteral("def greet(name):\n    return \"Hello, \" + name");
const QString kReply = QStringLiteral("Here it is:\n\n```python\n") + kCode
                       + QStringLiteral("\n```\n\n> A quoted line to finish.\n");

// The block that holds the code (the one in the code font).
QTextBlock codeBlock(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(QStringLiteral("def greet")))
            return block;
    }
    return {};
}

} // namespace

// A code block copied whole is exactly what its fence holds: the room drawn on either side of
// the code is not part of it.
class TestCodeBlockCopy : public QObject
{
    Q_OBJECT
private slots:
    void copiedCodeIsTheFencesContent_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<QString>("copied");
        QTest::newRow("the code block") << 0 << kCode;
        QTest::newRow("the whole reply") << 1
                                         << QStringLiteral("Here it is:\n") + kCode + QStringLiteral("\nA quoted line to finish.");
    }

    void copiedCodeIsTheFencesContent()
    {
        QFETCH(int, selection);
        QFETCH(QString, copied);
        std::shared_ptr<QTextDocument> document = renderMarkdown(kReply, kCopyColors).toDocument();
        CopyingBubbleView view;
        view.setDocument(document.get());
        if (selection == 0) {
            const QTextBlock block = codeBlock(*document);
            QVERIFY(block.isValid());
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            view.setTextCursor(cursor);
        } else {
            view.selectAll();
        }
        std::unique_ptr<QMimeData> data(view.createMimeDataFromSelection());
        QCOMPARE(data->text().trimmed(), copied);
        if (selection == 0)
            QCOMPARE(data->text(), kCode);
        view.setDocument(nullptr);
    }

    void codeIsStillDrawnWithRoomOnEitherSide()
    {
        std::shared_ptr<QTextDocument> document = renderMarkdown(kReply, kCopyColors).toDocument();
        const QString shown = codeBlock(*document).text();
        QVERIFY2(shown.startsWith(QLatin1Char(' ')) && shown.endsWith(QLatin1Char(' ')), qPrintable(shown));
    }
};

KAVO_TEST(TestCodeBlockCopy)
#include "TestCodeBlockCopy.moc"
