#include "support/CopyingBubbleView.h"
#include "support/TestRegistry.h"
#include "text/MarkdownRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace {

const MarkdownColors kRunColors{QColor(20, 20, 20), QColor(0, 90, 200), QColor(0, 0, 0, 26)};

QString base64Like(int length)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += alphabet[(i * 13 + i / 97) % alphabet.size()];
    return text;
}

// The longest stretch of the document's text without white space or a zero-width break.
int longestUnbrokenStretch(const QTextDocument& document)
{
    int longest = 0;
    int current = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (const QChar c : block.text()) {
            current = c.isSpace() || c == QChar(0x200B) ? 0 : current + 1;
            longest = std::max(longest, current);
        }
        current = 0;
    }
    return longest;
}

} // namespace

// A long run without a break opportunity reaches the layout in short stretches, and a copy
// gives back the text as it was.
class TestUnbrokenRuns : public QObject
{
    Q_OBJECT
private slots:
    void longRunIsLaidOutInShortStretchesAndCopiedWhole_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("copied");
        const QString run = base64Like(300'000);
        QTest::newRow("base64") << run << run;
        // Every other "a" is strong: a word of a thousand styled pieces (in one block: inline
        // Markdown does not cross the cut of a long paragraph).
        QTest::newRow("styled pieces") << QStringLiteral("**a").repeated(1299) + QStringLiteral("**")
                                       << QString(1299, QLatin1Char('a'));
        const QString emoji = QStringLiteral("e\u0301\U0001F600");
        QTest::newRow("combining marks and pairs") << emoji.repeated(20'000) << emoji.repeated(20'000);
    }

    void longRunIsLaidOutInShortStretchesAndCopiedWhole()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, copied);
        std::shared_ptr<QTextDocument> document = renderMarkdown(markdown, kRunColors).toDocument();
        QVERIFY(longestUnbrokenStretch(*document) <= 64);

        CopyingBubbleView view;
        view.setDocument(document.get());
        view.selectAll();
        std::unique_ptr<QMimeData> data(view.createMimeDataFromSelection());
        QCOMPARE(data->text().size(), copied.size());
        QCOMPARE(data->text(), copied);
        view.setDocument(nullptr);
    }

    void shortWordsAreLeftAlone()
    {
        const QString markdown = QStringLiteral("See https://example.com/a/path/that/is/long and **bold** text.");
        std::shared_ptr<QTextDocument> document = renderMarkdown(markdown, kRunColors).toDocument();
        QVERIFY(!document->toPlainText().contains(QChar(0x200B)));
    }

    // A run that may break at its hyphens keeps to them: it breaks inside a word only where a
    // word alone is wider than the line.
    void aRunWithItsOwnBreaksBreaksOnlyThere()
    {
        const QString word = QStringLiteral("Gartenplanung-");
        std::shared_ptr<QTextDocument> document = renderMarkdown(word.repeated(30), kRunColors).toDocument();
        QVERIFY(!document->toPlainText().contains(QChar(0x200B)));
        document->setTextWidth(300);
        const QTextBlock block = document->firstBlock();
        document->documentLayout()->documentSize();
        const QTextLayout* layout = block.layout();
        QVERIFY(layout->lineCount() > 1);
        for (int i = 1; i < layout->lineCount(); ++i)
            QCOMPARE(block.text().at(layout->lineAt(i).textStart() - 1), QLatin1Char('-'));
    }
};

KAVO_TEST(TestUnbrokenRuns)
#include "TestUnbrokenRuns.moc"
