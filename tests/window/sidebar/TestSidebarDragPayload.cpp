#include "support/TestRegistry.h"
#include "window/sidebar/SidebarDragItems.h"
#include "window/sidebar/SidebarDragMimeData.h"
#include "window/sidebar/SidebarDragPayload.h"

#include <QMimeData>
#include <QTest>

#include <memory>

// The payload texts of sidebar drags, how a drop reads them, and the drag items' plain data.
class TestSidebarDragPayload : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind"); // "thread", "folder" or "none"
        QTest::addColumn<QString>("id");
        QTest::newRow("thread") << QStringLiteral("kavo-thread:abc") << "thread" << "abc";
        QTest::newRow("folder") << QStringLiteral("kavo-folder:f1") << "folder" << "f1";
        QTest::newRow("id trimmed") << QStringLiteral("kavo-thread: \tabc \n") << "thread" << "abc";
        QTest::newRow("inner blank kept") << QStringLiteral("kavo-folder:a b") << "folder" << "a b";
        QTest::newRow("blank before prefix") << QStringLiteral(" kavo-thread:abc") << "none" << "";
        QTest::newRow("bare prefix") << QStringLiteral("kavo-thread:") << "none" << "";
        QTest::newRow("blank id") << QStringLiteral("kavo-folder: \n ") << "none" << "";
        QTest::newRow("other case") << QStringLiteral("Kavo-Thread:abc") << "none" << "";
        QTest::newRow("plain text") << QStringLiteral("hello") << "none" << "";
        QTest::newRow("empty") << QString() << "none" << "";
        QTest::newRow("id with colon") << QStringLiteral("kavo-thread:a:b") << "thread" << "a:b";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, id);
        const std::optional<SidebarDragPayload> payload = SidebarDragPayload::parse(text);
        if (kind == QLatin1String("none")) {
            QVERIFY(!payload);
            return;
        }
        QVERIFY(payload);
        QCOMPARE(payload->kind,
                 kind == QLatin1String("thread") ? SidebarDragPayload::Kind::thread : SidebarDragPayload::Kind::folder);
        QCOMPARE(payload->id, id);
    }

    void itemsCarryTheirPayload()
    {
        ConversationFolder folder;
        folder.id = QStringLiteral("f1");
        std::unique_ptr<QMimeData> folderItem(SidebarDragItems::folderDragItem(folder));
        QCOMPARE(folderItem->text(), QStringLiteral("kavo-folder:f1"));
        QCOMPARE(folderItem->formats(), QStringList{"text/plain"});
        QVERIFY(!folderItem->hasUrls());

        Conversation conversation;
        conversation.threadID = QStringLiteral("t1");
        std::unique_ptr<QMimeData> item(SidebarDragItems::conversationDragItem(conversation, nullptr));
        QCOMPARE(item->text(), QStringLiteral("kavo-thread:t1"));
        QCOMPARE(item->formats(), (QStringList{"text/plain", "text/uri-list"}));
        const auto* own = qobject_cast<SidebarDragMimeData*>(item.get());
        QVERIFY(own);
        QCOMPARE(own->suggestedName(), QStringLiteral("conversation"));
        // Reading the text never asks for the file.
        QVERIFY(!own->fileResult());
        QVERIFY(!own->fileRequest()->baseURL);

        conversation.title = QStringLiteral("Trip");
        QCOMPARE(SidebarDragItems::suggestedName(conversation), QStringLiteral("Trip"));
        QCOMPARE(SidebarDragPayload::parse(item->text())->id, QStringLiteral("t1"));
    }
};

KAVO_TEST(TestSidebarDragPayload)
#include "TestSidebarDragPayload.moc"
