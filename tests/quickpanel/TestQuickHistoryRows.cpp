#include "quickpanel/QuickHistoryRows.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

QJsonObject quickHistoryRow(const QString& role, const QString& content, const QJsonObject& extra = {})
{
    QJsonObject row = extra;
    row.insert(QStringLiteral("role"), role);
    row.insert(QStringLiteral("content"), content);
    return row;
}

QString quickToolContent(const QJsonObject& tool)
{
    return QString::fromUtf8(QJsonDocument(tool).toJson(QJsonDocument::Compact));
}

QJsonObject quickOneFile()
{
    return QJsonObject{{QStringLiteral("file_attachments"),
                        QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("a.pdf")},
                                               {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/attachment/id/a")}}}}};
}

} // namespace

class TestQuickHistoryRows : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("showTools");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("isUser");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bubble");
        QTest::newRow("system") << quickHistoryRow(QStringLiteral("system"), QStringLiteral("x")) << true << false << false << QString() << 0;
        QTest::newRow("no role") << QJsonObject{{QStringLiteral("content"), QStringLiteral("x")}} << true << false << false << QString() << 0;
        QTest::newRow("user trimmed") << quickHistoryRow(QStringLiteral("user"), QStringLiteral("  word\n")) << true << true << true
                                      << QStringLiteral("word") << 0;
        QTest::newRow("init hidden") << quickHistoryRow(QStringLiteral("user"), QStringLiteral("init")) << true << false << false << QString() << 0;
        QTest::newRow("init with file") << quickHistoryRow(QStringLiteral("user"), QStringLiteral("init"), quickOneFile()) << true << true
                                        << true << QString() << 0;
        QTest::newRow("empty assistant with image")
            << quickHistoryRow(QStringLiteral("assistant"), QString(),
                               QJsonObject{{QStringLiteral("image_urls"), QJsonArray{QStringLiteral("data:image/png;base64,AA==")}}})
            << true << false << false << QString() << 0;
        QTest::newRow("idle skip kind") << quickHistoryRow(QStringLiteral("assistant"), QStringLiteral("hi"),
                                                           QJsonObject{{QStringLiteral("kind"), QStringLiteral(" IDLE_SKIP ")}})
                                        << true << false << false << QString() << 0;
        QTest::newRow("idle continuity user") << quickHistoryRow(QStringLiteral("user"), QStringLiteral("hi"),
                                                                 QJsonObject{{QStringLiteral("kind"), QStringLiteral("idle_continuity")}})
                                              << true << false << false << QString() << 0;
        QTest::newRow("council failure") << quickHistoryRow(QStringLiteral("user"), QStringLiteral("Council (recorded, not authoritative)\n"
                                                                                                   "Council could not complete: timeout"))
                                         << true << true << false << QStringLiteral("Council could not complete: timeout") << 0;
        QTest::newRow("council record") << quickHistoryRow(QStringLiteral("user"), QStringLiteral("Recorded, not authoritative: all agreed"))
                                        << true << false << false << QString() << 0;
        QTest::newRow("plain tool text") << quickHistoryRow(QStringLiteral("tool"), QStringLiteral("boom")) << false << true << false
                                         << QStringLiteral("boom") << 2;
        const QJsonObject page{{QStringLiteral("tool_name"), QStringLiteral("read_webpage")},
                               {QStringLiteral("result_preview"), QStringLiteral("read_webpage\n\nThe page text")},
                               {QStringLiteral("success"), true}};
        QTest::newRow("tool hidden") << quickHistoryRow(QStringLiteral("tool"), quickToolContent(page)) << false << false << false << QString() << 2;
        QTest::newRow("tool shown") << quickHistoryRow(QStringLiteral("tool"), quickToolContent(page)) << true << true << false
                                    << QStringLiteral("The page text") << 2;
        QJsonObject failed = page;
        failed.insert(QStringLiteral("success"), QStringLiteral("no"));
        QTest::newRow("failed tool always") << quickHistoryRow(QStringLiteral("tool"), quickToolContent(failed)) << false << true << false
                                            << QStringLiteral("The page text") << 2;
    }

    void rows()
    {
        QFETCH(QJsonObject, row);
        QFETCH(bool, showTools);
        QFETCH(bool, shown);
        QFETCH(bool, isUser);
        QFETCH(QString, text);
        QFETCH(int, bubble);
        const std::optional<QuickPanelMessage> message = quickMessageFromHistoryRow(row, showTools);
        QCOMPARE(message.has_value(), shown);
        if (!message)
            return;
        QCOMPARE(message->isUser, isUser);
        QCOMPARE(message->text, text);
        QCOMPARE(int(message->bubbleType), bubble);
        QVERIFY(!message->isStreaming);
    }

    void toolFields()
    {
        const QJsonObject tool{{QStringLiteral("tool_name"), QStringLiteral("search_files")},
                               {QStringLiteral("result_preview"), QStringLiteral("3 hits")},
                               {QStringLiteral("tool_call_id"), QString()},
                               {QStringLiteral("display_verb"), QStringLiteral("   ")},
                               {QStringLiteral("args_summary"), QStringLiteral("q=x")}};
        const auto first = quickMessageFromHistoryRow(quickHistoryRow(QStringLiteral("tool"), quickToolContent(tool)), true);
        const auto second = quickMessageFromHistoryRow(quickHistoryRow(QStringLiteral("tool"), quickToolContent(tool)), true);
        QVERIFY(first && second);
        QVERIFY(!first->toolCallID);
        QCOMPARE(first->toolDisplayVerb.value_or(QString()), QStringLiteral("Search files\u2026"));
        QCOMPARE(first->toolArgsSummary.value_or(QString()), QStringLiteral("q=x"));
        QCOMPARE(first->toolSuccess, std::optional<bool>(true));
        QVERIFY(first->id != second->id);
        const auto untitled = quickMessageFromHistoryRow(quickHistoryRow(QStringLiteral("tool"), QStringLiteral("{}")), true);
        QCOMPARE(untitled->toolName.value_or(QString()), QStringLiteral("tool"));
    }
};

KAVO_TEST(TestQuickHistoryRows)
#include "TestQuickHistoryRows.moc"
