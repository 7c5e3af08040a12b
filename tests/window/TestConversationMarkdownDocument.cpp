#include "support/TestRegistry.h"
#include "window/ConversationExportCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The Markdown form of a conversation's export document.
class TestConversationMarkdownDocument : public QObject
{
    Q_OBJECT
private slots:
    void documents_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // "-" for no document
        QTest::newRow("no messages") << QByteArray("{\"title\":\"Trip\",\"messages\":[]}") << "# Trip\n\n";
        QTest::newRow("roles") << QByteArray("{\"title\":\"T\",\"messages\":[{\"role\":\"user\",\"content\":\"a\"},"
                                             "{\"role\":\"User\",\"content\":\"b\"},{\"role\":\"tool\",\"content\":\"c\"},"
                                             "{\"content\":\"d\"},{\"role\":7,\"content\":\"e\"}]}")
                               << "# T\n\n## User\n\na\n\n## Assistant\n\nb\n\n## Assistant\n\nc\n\n## Assistant\n\nd\n\n"
                                  "## Assistant\n\ne\n\n";
        QTest::newRow("missing content") << QByteArray("{\"title\":\"T\",\"messages\":[{\"role\":\"user\",\"content\":3}]}")
                                         << "# T\n\n## User\n\n\n\n";
        QTest::newRow("extra keys ignored") << QByteArray("{\"title\":\"T\",\"thread_id\":\"x\",\"messages\":[]}") << "# T\n\n";
        QTest::newRow("no title") << QByteArray("{\"messages\":[]}") << "-";
        QTest::newRow("title not text") << QByteArray("{\"title\":1,\"messages\":[]}") << "-";
        QTest::newRow("no messages array") << QByteArray("{\"title\":\"T\",\"messages\":{}}") << "-";
        QTest::newRow("a message that is no object") << QByteArray("{\"title\":\"T\",\"messages\":[{},\"x\"]}") << "-";
        QTest::newRow("error body") << QByteArray("{\"error\":\"Conversation not found\"}") << "-";
    }

    void documents()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const std::optional<QString> document = ConversationExportCommands::markdownDocument(QJsonDocument::fromJson(json).object());
        if (expected == QLatin1String("-"))
            QVERIFY(!document);
        else
            QCOMPARE(document.value_or(QStringLiteral("<none>")), expected);
    }

    void largeConversationIsQuick()
    {
        QJsonArray messages;
        for (int i = 0; i < 20000; ++i)
            messages.append(QJsonObject{{"role", i % 2 ? "assistant" : "user"}, {"content", QStringLiteral("message %1 with some text").arg(i)}});
        const QJsonObject document{{"title", "Long"}, {"messages", messages}};
        // Its time is measured by bench/kavo_bench_shell_commands.
        const std::optional<QString> markdown = ConversationExportCommands::markdownDocument(document);
        QVERIFY(markdown);
        QVERIFY(markdown->endsWith(QStringLiteral("message 19999 with some text\n\n")));
    }
};

KAVO_TEST(TestConversationMarkdownDocument)
#include "TestConversationMarkdownDocument.moc"
