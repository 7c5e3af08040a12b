#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "design/ElidedLabel.h"
#include "knowledge/EmbeddedChatView.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "vault/VaultChatPane.h"
#include "vault/VaultWorkspaceSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

// The vault workspace's chat pane against the stand-in: it binds its chat to the conversation of
// what is selected, and renders.
class TestVaultChatPane : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    QString vaultThread(const QJsonObject& body)
    {
        const std::optional<BackendReply> reply = awaitTask<BackendReply>([&](CancelToken token) {
            return requestBackendData(token, m_endpoint.get(), sharedLoopbackSession(), QStringLiteral("vault/conversation"),
                                      "POST", {}, body, std::chrono::seconds(10));
        });
        if (!reply || !reply->isSuccess())
            return {};
        return QJsonDocument::fromJson(reply->data.value_or(QByteArray())).object().value(QStringLiteral("thread_id")).toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
    }

    void vaultPaneBindsPerSelection()
    {
        VaultWorkspaceSession session;
        ChatViewModel chat;
        VaultChatPane pane(&session, &chat, m_endpoint.get());
        const QString vaultThreadID = vaultThread(QJsonObject());
        QVERIFY(!vaultThreadID.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), vaultThreadID, 15000);
        QCOMPARE(pane.chipLabel()->text(), QStringLiteral("Vault"));

        session.setSelectedProjectID(QStringLiteral("p-harbour"));
        pane.setNames(QString(), QStringLiteral("Harbour"));
        const QString projectThread = vaultThread(QJsonObject{{QStringLiteral("project_id"), QStringLiteral("p-harbour")}});
        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), projectThread, 15000);
        const int runs = pane.bindingRuns();
        // Another folder of the project asks again and lands on the same conversation.
        session.setSelectedVaultFolderPath(QStringLiteral("/Reports/2025/"));
        QCOMPARE(pane.bindingRuns(), runs + 1);
        QCOMPARE(pane.boundKey(), std::optional<QString>("project:p-harbour|folder:Reports/2025"));
        QCOMPARE(pane.chipLabel()->text(), QStringLiteral("Harbour · Reports/2025"));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isTransitioning(), 15000);
        QCOMPARE(chat.currentThreadID(), projectThread);
        QCOMPARE(pane.chatView()->focusDictionaries().vault->value(QStringLiteral("project_name")).toString(),
                 QStringLiteral("Harbour"));
    }

    // A question sent while the pane still asks for the newly selected note's conversation waits
    // for it, lands there and stays in view.
    void questionSentDuringASwitchGoesToTheShownNote()
    {
        VaultWorkspaceSession session;
        ChatViewModel chat;
        session.setSelectedNoteID(QStringLiteral("n-ebb"));
        VaultChatPane pane(&session, &chat, m_endpoint.get());
        const QString ebbThread = vaultThread(QJsonObject{{QStringLiteral("note_id"), QStringLiteral("n-ebb")}});
        const QString floodThread = vaultThread(QJsonObject{{QStringLiteral("note_id"), QStringLiteral("n-flood")}});
        QVERIFY(!ebbThread.isEmpty() && !floodThread.isEmpty() && ebbThread != floodThread);
        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), ebbThread, 15000);
        QVERIFY(LiveChat::waitForStreamReader(m_endpoint.get(), ebbThread));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isTransitioning() && !chat.isConnecting(), 15000);

        session.setSelectedNoteID(QStringLiteral("n-flood"));
        pane.setNames(QStringLiteral("Flood tide"), QString());
        const QString question = QStringLiteral("When is the flood tide?");
        pane.chatView()->setInputText(question);
        pane.chatView()->send();
        QVERIFY(pane.chatView()->sendInFlight());

        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), floodThread, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.chatView()->sendInFlight(), 20000);
        QVERIFY(LiveChat::waitTurnOver(chat));
        QCOMPARE(chat.currentThreadID(), floodThread);
        const QList<ChatMessage> shown = EmbeddedChatView::visibleMessages(chat.messages());
        QVERIFY(std::any_of(shown.cbegin(), shown.cend(),
                            [&](const ChatMessage& message) { return message.isUser() && message.text == question; }));
        QCOMPARE(pane.chatView()->inputText(), QString());
        QCOMPARE(pane.chipLabel()->text(), QStringLiteral("Flood tide"));
        chat.disconnect();
    }

    // A note's name longer than the narrow pane's header ends with "…" there, whole as its text.
    void aLongNameEndsWithAnEllipsisInTheChip()
    {
        VaultWorkspaceSession session;
        ChatViewModel chat;
        session.setSelectedNoteID(QStringLiteral("n-ebb"));
        VaultChatPane pane(&session, &chat, m_endpoint.get());
        const QString name = QStringLiteral("Seed order for the spring beds and the greenhouse");
        pane.setNames(name, QString());
        pane.resize(240, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        auto* chip = qobject_cast<ElidedLabel*>(pane.chipLabel());
        QVERIFY(chip);
        QCOMPARE(chip->text(), name);
        QTRY_VERIFY(chip->shownText().endsWith(QChar(0x2026)));
        QVERIFY(chip->mapTo(&pane, QPoint(chip->width(), 0)).x() <= pane.width());
        chat.disconnect();
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance appearance;
        VaultWorkspaceSession session;
        session.setSelectedProjectID(QStringLiteral("p-render"));
        session.setSelectedVaultFolderPath(QStringLiteral("Reports"));
        ChatViewModel chat;
        QList<ChatMessage> messages{ChatMessage(QStringLiteral("Summarise this folder"), true, BubbleType::user),
                                    ChatMessage(QStringLiteral("The folder holds **two** reports."), false,
                                                BubbleType::agent)};
        VaultChatPane pane(&session, &chat, nullptr);
        pane.setNames(QString(), QStringLiteral("Harbour"));
        chat.setMessages(messages);
        pane.resize(360, 520);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.grab().save(shotPath(QStringLiteral("workspace-chat-pane-") + appearance.suffix())));
    }
};

KAVO_TEST(TestVaultChatPane)
#include "TestVaultChatPane.moc"
