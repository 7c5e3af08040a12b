#include "app/Conversation.h"
#include "support/TestRegistry.h"
#include "window/ConversationBranch.h"
#include "window/ConversationFolder.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

QJsonObject recordsTestObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonArray recordsTestArray(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

// Decoding the conversation store's records: required keys, absent versus present optionals,
// strict types and all-or-nothing arrays.
class TestConversationRecords : public QObject
{
    Q_OBJECT
private slots:
    void conversationDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("folderID");   // "<absent>" when absent
        QTest::addColumn<int>("pinned");         // -1 absent, 0 false, 1 true
        QTest::addColumn<std::optional<qint64>>("sortOrder");

        const QByteArray base = R"("thread_id":"t1","title":"Plans","created_at":"2026-01-02T03:04:05+00:00")";
        auto row = [&](const char* name, const QByteArray& extra, bool reads, const QString& folder, int pinned,
                       std::optional<qint64> sort) {
            QTest::newRow(name) << (QByteArray("{") + base + extra + "}") << reads << folder << pinned << sort;
        };
        row("required only", "", true, "<absent>", -1, std::nullopt);
        row("null folder", R"(,"folder_id":null)", true, "<absent>", -1, std::nullopt);
        row("empty folder", R"(,"folder_id":"")", true, "", -1, std::nullopt);
        row("pinned false", R"(,"pinned":false)", true, "<absent>", 0, std::nullopt);
        row("sort 2", R"(,"sort_order":2)", true, "<absent>", -1, qint64(2));
        row("sort large", R"(,"sort_order":9007199254740993)", true, "<absent>", -1, qint64(9007199254740993LL));
        row("sort negative", R"(,"sort_order":-1)", true, "<absent>", -1, qint64(-1));
        row("sort 2.5", R"(,"sort_order":2.5)", false, {}, -1, std::nullopt);
        row("sort as text", R"(,"sort_order":"2")", false, {}, -1, std::nullopt);
        row("pinned as text", R"(,"pinned":"true")", false, {}, -1, std::nullopt);
        row("folder as number", R"(,"folder_id":3)", false, {}, -1, std::nullopt);
        row("unknown keys ignored", R"(,"messages":[1,2],"title_x":null)", true, "<absent>", -1, std::nullopt);
        QTest::newRow("no created_at") << QByteArray(R"({"thread_id":"t","title":"x"})") << false << QString() << -1
                                       << std::optional<qint64>();
        QTest::newRow("null created_at") << QByteArray(R"({"thread_id":"t","title":"x","created_at":null})") << false
                                         << QString() << -1 << std::optional<qint64>();
        QTest::newRow("numeric title") << QByteArray(R"({"thread_id":"t","title":1,"created_at":"x"})") << false
                                       << QString() << -1 << std::optional<qint64>();
        QTest::newRow("strings verbatim") << QByteArray(R"({"thread_id":" T ","title":"","created_at":"later"})")
                                          << true << "<absent>" << -1 << std::optional<qint64>();
    }

    void conversationDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        QFETCH(QString, folderID);
        QFETCH(int, pinned);
        QFETCH(std::optional<qint64>, sortOrder);

        const std::optional<Conversation> c = Conversation::fromJson(recordsTestObject(json));
        QCOMPARE(c.has_value(), reads);
        if (!c)
            return;
        QCOMPARE(c->folderID.value_or(QStringLiteral("<absent>")), folderID);
        QCOMPARE(c->pinned ? int(*c->pinned) : -1, pinned);
        QCOMPARE(c->sortOrder, sortOrder);
        // Written back and read again it is the same value.
        QVERIFY(Conversation::fromJson(c->toJson()) == c);
    }

    void absentIsNeitherEmptyNorFalse()
    {
        const auto absent = Conversation::fromJson(recordsTestObject(R"({"thread_id":"t","title":"a","created_at":"c"})"));
        const auto empty =
            Conversation::fromJson(recordsTestObject(R"({"thread_id":"t","title":"a","created_at":"c","folder_id":""})"));
        const auto unpinned =
            Conversation::fromJson(recordsTestObject(R"({"thread_id":"t","title":"a","created_at":"c","pinned":false})"));
        QVERIFY(absent && empty && unpinned);
        QVERIFY(*absent != *empty);
        QVERIFY(*absent != *unpinned);
        QCOMPARE(absent->id(), empty->id());
        QCOMPARE(absent->toJson().keys(), (QStringList{"created_at", "thread_id", "title"}));
        QSet<Conversation> set{*absent, *empty, *unpinned, *absent};
        QCOMPARE(set.size(), 3);
    }

    void codingKeys()
    {
        QCOMPARE(Conversation::key(Conversation::CodingKeys::sortOrder), QStringLiteral("sort_order"));
        QCOMPARE(Conversation::codingKey(u"folder_id"), Conversation::CodingKeys::folderID);
        QVERIFY(!Conversation::codingKey(u"folderID"));
        QCOMPARE(ConversationFolder::codingKey(u"sort_order"), ConversationFolder::CodingKeys::sortOrder);
        QCOMPARE(ConversationBranch::key(ConversationBranch::CodingKeys::branchAtMessageIndex),
                 QStringLiteral("branch_at_message_index"));
    }

    void folderAndBranchDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<bool>("reads");
        QTest::newRow("folder") << QByteArray(R"({"id":"f","name":"Work","sort_order":0})") << true << true;
        QTest::newRow("folder without sort") << QByteArray(R"({"id":"f","name":"Work"})") << true << false;
        QTest::newRow("folder fractional sort") << QByteArray(R"({"id":"f","name":"W","sort_order":1.5})") << true
                                                << false;
        QTest::newRow("branch at 0")
            << QByteArray(R"({"thread_id":"b","title":"t","created_at":"c","branch_at_message_index":0})") << false
            << true;
        QTest::newRow("branch without index") << QByteArray(R"({"thread_id":"b","title":"t","created_at":"c"})")
                                              << false << false;
        QTest::newRow("branch null title")
            << QByteArray(R"({"thread_id":"b","title":null,"created_at":"c","branch_at_message_index":1})") << false
            << false;
    }

    void folderAndBranchDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isFolder);
        QFETCH(bool, reads);
        if (isFolder)
            QCOMPARE(ConversationFolder::fromJson(recordsTestObject(json)).has_value(), reads);
        else
            QCOMPARE(ConversationBranch::fromJson(recordsTestObject(json)).has_value(), reads);
    }

    void arraysAreAllOrNothing()
    {
        QVERIFY(!ConversationFolder::listFromJson(
            recordsTestArray(R"([{"id":"a","name":"A","sort_order":1},{"id":"b","sort_order":2}])")));
        const auto folders = ConversationFolder::listFromJson(
            recordsTestArray(R"([{"id":"a","name":"A","sort_order":1},{"id":"b","name":"B","sort_order":2}])"));
        QVERIFY(folders);
        QCOMPARE(folders->size(), 2);
        QCOMPARE(qHash(folders->at(0)), qHash(ConversationFolder{"a", "A", 1}));
        QVERIFY(!Conversation::listFromJson(
            recordsTestArray(R"([{"thread_id":"t","title":"a","created_at":"c"},{"thread_id":"u","title":"b"}])")));
        QVERIFY(!ConversationBranch::listFromJson(recordsTestArray(R"([1])")));
        QCOMPARE(Conversation::listFromJson(QJsonArray())->size(), 0);
    }
};

KAVO_TEST(TestConversationRecords)
#include "TestConversationRecords.moc"
