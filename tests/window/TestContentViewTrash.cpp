#include "app/BackendEndpointCalls.h"
#include "design/KavoLayout.h"
#include "platform/UserDefaults.h"
#include "support/ConversationIDs.h"
#include "support/StandinTestRoutes.h"
#include "support/TestRegistry.h"
#include "window/ContentViewActionHarness.h"
#include "window/ContentViewStandinWindow.h"
#include "window/MainWindowFrame.h"
#include "window/WindowDialogs.h"
#include "window/InlineStatusLine.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "support/ForgetComposerDrafts.h"

#include <QAbstractButton>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// Clicks the button of the shown message box whose text is `text`.
bool contentViewTrashClick(QWidget* dialog, const QString& text)
{
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (!box)
        return false;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

// Whether the stand-in holds a message of that text in the thread.
bool contentViewTrashHolds(const ContentViewActionHarness& harness, const QString& threadID, const QString& text)
{
    const QJsonArray messages =
        harness.fetch("GET", "conversations/" + threadID + "/export").object().value("messages").toArray();
    for (const QJsonValue& message : messages) {
        if (message.toObject().value("content").toString() == text)
            return true;
    }
    return false;
}

} // namespace

// Moving conversations to the Trash and the Trash's restore, erase and empty, with the real
// stand-in refusing chosen requests.
class TestContentViewTrash : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ContentViewActionHarness::startTestCase(); }
    void cleanupTestCase()
    {
        forgetComposerDrafts();
        ContentViewActionHarness::endTestCase();
    }
    void init()
    {
        forgetComposerDrafts();
        m_h.start();
    }
    void cleanup() { m_h.stop(); }

    void confirmationTitleMessageAndEscape()
    {
        const QString a = m_h.newConversation(), b = m_h.newConversation();
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.trash()->setConversationsToDelete({a});
        auto* box = qobject_cast<QMessageBox*>(view.dialogs()->presentedDialog());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Move Conversation to Trash"));
        QCOMPARE(box->text(),
                 QStringLiteral("Move this conversation to Trash? You can restore it or erase it permanently from there."));
        QVERIFY(box->isVisible());
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(view.trash()->conversationsToDelete().isEmpty());
        QVERIFY(m_h.listedIDs().contains(a));

        view.trash()->setConversationsToDelete({a, b});
        QCOMPARE(view.trash()->confirmationTitle(), QStringLiteral("Move Conversations to Trash"));
        QCOMPARE(view.trash()->confirmationMessage(),
                 QStringLiteral("Move 2 conversations to Trash? You can restore or erase them permanently from there."));
        QVERIFY(contentViewTrashClick(view.dialogs()->presentedDialog(), QStringLiteral("Cancel")));
        QVERIFY(view.trash()->conversationsToDelete().isEmpty());

        // A newer question replaces the shown one; the old one's closing does not clear it.
        view.trash()->setConversationsToDelete({a});
        QPointer<QWidget> first = view.dialogs()->presentedDialog();
        view.trash()->setConversationsToDelete({b});
        QCOMPARE(view.trash()->conversationsToDelete(), QSet<QString>{b});
        QTRY_VERIFY(!first || !first->isVisible());
        view.trash()->cancelMoveToTrash();
        QVERIFY(!view.dialogs()->presentedDialog() || !view.dialogs()->presentedDialog()->isVisible());
    }

    void refusedMovesComeBackWithOneWarning()
    {
        const QString a = m_h.newConversation(QStringLiteral("Alpha"));
        const QString b = m_h.newConversation(QStringLiteral("Bravo"));
        const QString c = m_h.newConversation(QStringLiteral("Charlie"));
        m_h.refuse("POST", "conversations/" + b + "/trash");
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.selection()->setSelectedConversation(view.tabs()->findConversation(a));
        view.selection()->setSelectedConversationIDs({a});
        QSignalSpy flight(view.trash(), &ConversationTrash::trashStateChanged);
        view.trash()->setConversationsToDelete({a, b});
        QVERIFY(contentViewTrashClick(view.dialogs()->presentedDialog(), QStringLiteral("Move to Trash")));
        QVERIFY(view.trash()->conversationsToDelete().isEmpty());
        // Both leave at once; the selection moves to the first one left.
        QVERIFY(view.trash()->trashInFlight());
        QVERIFY(!threadIDsOf(view.listModel()->conversations()).contains(a));
        QVERIFY(!threadIDsOf(view.listModel()->conversations()).contains(b));
        QCOMPARE(view.selection()->selectedConversation()->threadID, view.listModel()->conversations().first().threadID);
        QVERIFY(!view.selection()->selectedConversationIDs().contains(a));

        QTRY_VERIFY_WITH_TIMEOUT(view.frame()->statusLine()->status().has_value(), 10000);
        QCOMPARE(view.frame()->statusLine()->status()->message, QStringLiteral("Some conversations couldn't be moved to Trash."));
        QCOMPARE(view.frame()->statusLine()->status()->severity, TrustSeverity::warn);
        QVERIFY(!view.trash()->trashInFlight());
        // The reload brings the backend's truth: only a is in the Trash.
        QTRY_VERIFY_WITH_TIMEOUT(threadIDsOf(view.listModel()->trashed()) == QStringList{a}, 10000);
        QVERIFY(threadIDsOf(view.listModel()->conversations()).contains(b));
        QVERIFY(threadIDsOf(view.listModel()->conversations()).contains(c));
        QCOMPARE(m_h.listedIDs("conversations/trashed"), QStringList{a});
        QVERIFY(flight.size() >= 2);
    }

    void concurrentMovesReportOnlyTheRefused()
    {
        const QString a = m_h.newConversation(), b = m_h.newConversation(), c = m_h.newConversation();
        m_h.refuse("POST", "conversations/" + b + "/trash");
        m_h.showContent();
        const std::optional<BackendConnection> connection = connectionNow(endpointOf(m_h.backend.get()));
        QVERIFY(connection);
        QStringList failed;
        bool done = false;
        const QSet<QString> three{a, b, c};
        const CancelToken token;
        auto run = [&]() -> QCoro::Task<> {
            QCoro::Task<QStringList> moving = m_h.content->trash()->trashThreadsConcurrently(token, three, *connection);
            failed = co_await std::move(moving);
            done = true;
        };
        QCoro::Task<> running = run();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(failed, QStringList{b});
        const QStringList trashed = m_h.listedIDs("conversations/trashed");
        QCOMPARE(QSet<QString>(trashed.begin(), trashed.end()), (QSet<QString>{a, c}));
        done = false;
        const QSet<QString> empty;
        auto none = [&]() -> QCoro::Task<> {
            QCoro::Task<QStringList> moving = m_h.content->trash()->trashThreadsConcurrently(token, empty, *connection);
            failed = co_await std::move(moving);
            done = true;
        };
        QCoro::Task<> nothing = none();
        QTRY_VERIFY(done);
        QVERIFY(failed.isEmpty());
    }

    void restoreEraseAndEmptyRollBackWhenRefused()
    {
        const QString a = m_h.newConversation(QStringLiteral("Alpha"));
        const QString b = m_h.newConversation(QStringLiteral("Bravo"));
        const QString c = m_h.newConversation(QStringLiteral("Charlie"));
        for (const QString& id : {a, b, c})
            m_h.fetch("POST", "conversations/" + id + "/trash");
        m_h.showContent();
        ContentView& view = *m_h.content;
        const QStringList trashOrder = threadIDsOf(view.listModel()->trashed());
        QCOMPARE(trashOrder.size(), 3);

        // A refused restore puts the entry back at the end of the Trash and warns.
        const QString first = trashOrder.first();
        m_h.refuse("POST", "conversations/" + first + "/restore", 1);
        QCoro::Task<> restoring = view.trash()->restoreFromTrash(first);
        QCOMPARE(threadIDsOf(view.listModel()->conversations()).first(), first); // at once
        QVERIFY(view.listModel()->folderLayout().sidebarOrder.contains(first));
        QTRY_VERIFY_WITH_TIMEOUT(view.frame()->statusLine()->status().has_value(), 10000);
        QCOMPARE(view.frame()->statusLine()->status()->message, QStringLiteral("Could not restore the conversation."));
        QCOMPARE(threadIDsOf(view.listModel()->trashed()), (QStringList{trashOrder[1], trashOrder[2], first}));
        QVERIFY(!threadIDsOf(view.listModel()->conversations()).contains(first));
        QVERIFY(!view.listModel()->folderLayout().sidebarOrder.contains(first));
        QCOMPARE(m_h.appState->conversations, view.listModel()->conversations());

        // Now it goes through, with no reload needed.
        QCoro::Task<> restored = view.trash()->restoreFromTrash(first);
        QTRY_VERIFY_WITH_TIMEOUT(m_h.listedIDs().contains(first), 10000);
        QCOMPARE(threadIDsOf(view.listModel()->conversations()).first(), first);

        // A refused erase comes back at the end.
        const QString second = trashOrder[1];
        m_h.refuse("DELETE", "conversations/" + second, 1);
        QSignalSpy statuses(view.frame()->statusLine(), &InlineStatusLine::changed);
        QCoro::Task<> erasing = view.trash()->eraseFromTrash(second);
        QVERIFY(!threadIDsOf(view.listModel()->trashed()).contains(second));
        QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), 10000);
        QCOMPARE(view.frame()->statusLine()->status()->message, QStringLiteral("Could not erase the conversation."));
        QCOMPARE(threadIDsOf(view.listModel()->trashed()).last(), second);

        // A refused empty shows the old Trash again, in its order.
        const QStringList before = threadIDsOf(view.listModel()->trashed());
        m_h.refuse("DELETE", "conversations/trash", 1);
        statuses.clear();
        QCoro::Task<> emptying = view.trash()->emptyTrash();
        QVERIFY(view.trash()->emptyTrashInFlight());
        QVERIFY(view.listModel()->trashed().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!view.trash()->emptyTrashInFlight(), 10000);
        QCOMPARE(threadIDsOf(view.listModel()->trashed()), before);
        QCOMPARE(view.frame()->statusLine()->status()->message, QStringLiteral("Could not empty Trash."));

        QCoro::Task<> emptied = view.trash()->emptyTrash();
        QTRY_VERIFY_WITH_TIMEOUT(!view.trash()->emptyTrashInFlight(), 10000);
        QVERIFY(view.listModel()->trashed().isEmpty());
        QVERIFY(m_h.listedIDs("conversations/trashed").isEmpty());
    }

    // A conversation opened from the Trash and then erased for good closes: the next text typed
    // goes to the conversation open in its place, and the erased one never comes back.
    void anErasedOpenConversationClosesAndStaysErased_data()
    {
        QTest::addColumn<bool>("emptying");
        QTest::newRow("Empty Trash") << true;
        QTest::newRow("Erase from the Trash") << false;
    }
    void anErasedOpenConversationClosesAndStaysErased()
    {
        QFETCH(bool, emptying);
        const QString kept = m_h.newConversation(QStringLiteral("Kept"));
        const QString erased = m_h.newConversation(QStringLiteral("Old plans"));
        m_h.fetch("POST", "conversations/" + erased + "/trash");
        // A model is set, so Return sends (the message is kept before the model is asked).
        setUnreachableModel();
        if (QTest::currentTestFailed())
            return;
        m_h.showContent();
        ContentView& view = *m_h.content;
        openFromTrash(erased);
        if (QTest::currentTestFailed())
            return;

        QCoro::Task<> erasing = emptying ? view.trash()->emptyTrash() : view.trash()->eraseFromTrash(erased);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.listedIDs("conversations/trashed").contains(erased), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(view.currentTabThreadID() != erased, 10000);
        QVERIFY(!view.tabs()->threadIDs().contains(erased));
        QVERIFY(view.selection()->selectedConversation());
        QVERIFY(view.selection()->selectedConversation()->threadID != erased);
        QVERIFY(!view.selection()->selectedConversationIDs().contains(erased));
        QTRY_VERIFY_WITH_TIMEOUT(view.chatViewModel()->currentThreadID() != erased, 10000);
        const QString open = view.currentTabThreadID();
        QVERIFY(threadIDsOf(view.listModel()->conversations()).contains(open));

        // What is typed now lands in the conversation open, never in the erased one.
        view.chatView()->focusComposer();
        QWidget* field = view.chatView()->inputBar()->textView()->textView();
        QTest::keyClicks(field, QStringLiteral("Still there?"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(contentViewTrashHolds(m_h, open, QStringLiteral("Still there?")), 10000);
        QVERIFY(!contentViewTrashHolds(m_h, erased, QStringLiteral("Still there?")));
        QVERIFY(!m_h.listedIDs().contains(erased));
        QVERIFY(!threadIDsOf(view.listModel()->conversations()).contains(erased));
        QVERIFY(m_h.listedIDs().contains(kept));
    }

    // Text typed in a conversation opened from the Trash and not sent outlives its erasing: it
    // comes into the message field of the conversation shown after it, and is kept there.
    void unsentTextOfAnErasedConversationComesIntoTheOneShown_data()
    {
        QTest::addColumn<bool>("emptying");
        QTest::addColumn<QString>("textOfTheOneShown");
        QTest::addColumn<bool>("noneLeft");
        QTest::newRow("Empty Trash") << true << QString() << false;
        QTest::newRow("Erase from the Trash") << false << QString() << false;
        QTest::newRow("Empty Trash, the one shown has text of its own") << true << QStringLiteral("Notiz: Brot kaufen") << false;
        // The conversation shown after is the one the backend makes when it holds none.
        QTest::newRow("Empty Trash, no other conversation") << true << QString() << true;
    }
    void unsentTextOfAnErasedConversationComesIntoTheOneShown()
    {
        QFETCH(bool, emptying);
        QFETCH(QString, textOfTheOneShown);
        QFETCH(bool, noneLeft);
        const QString kept = m_h.newConversation(QStringLiteral("Kept"));
        const QString erased = m_h.newConversation(QStringLiteral("Old plans"));
        for (const QString& thread : noneLeft ? m_h.listedIDs() : QStringList{erased})
            m_h.fetch("POST", "conversations/" + thread + "/trash");
        ComposerDraftStore& drafts = ComposerDraftStore::shared();
        drafts.setText(ComposerDraftStore::mainComposerKey, kept, textOfTheOneShown);
        m_h.showContent();
        ContentView& view = *m_h.content;
        openFromTrash(erased);
        if (QTest::currentTestFailed())
            return;
        const QString typed = QStringLiteral("Noch nicht gesendet: Treffen am Donnerstag");
        view.chatView()->focusComposer();
        QTest::keyClicks(view.chatView()->inputBar()->textView()->textView(), typed);
        ChatComposerController* composer = view.chatView()->composer();
        QTRY_COMPARE(composer->inputText(), typed);
        QTRY_COMPARE(drafts.text(ComposerDraftStore::mainComposerKey, erased), typed);

        QCoro::Task<> erasing = emptying ? view.trash()->emptyTrash() : view.trash()->eraseFromTrash(erased);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.listedIDs("conversations/trashed").contains(erased), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!view.chatViewModel()->currentThreadID().isEmpty()
                                     && view.chatViewModel()->currentThreadID() != erased, 10000);
        const QString shown = view.chatViewModel()->currentThreadID();
        QTRY_VERIFY_WITH_TIMEOUT(threadIDsOf(view.listModel()->conversations()).contains(shown), 10000);
        QCOMPARE(shown == kept, !noneLeft);
        // After what the conversation shown holds.
        const QString expected = textOfTheOneShown.isEmpty() ? typed : textOfTheOneShown + QStringLiteral("\n\n") + typed;
        QTRY_COMPARE_WITH_TIMEOUT(composer->inputText(), expected, 5000);
        drafts.waitForFiles();
        QCOMPARE(drafts.text(ComposerDraftStore::mainComposerKey, shown), expected);
        QCOMPARE(drafts.threads(ComposerDraftStore::mainComposerKey), QStringList{shown});
    }

    // A conversation opened from the Trash leaves the view when the list is read again (it is not
    // listed): what was typed in it stays its draft, and keys that were in the chat go to the
    // message field of the conversation shown after it, so the next text typed lands there.
    void aListReloadAwayFromATrashedConversationKeepsTextAndKeys_data()
    {
        QTest::addColumn<QString>("keysOn");
        QTest::newRow("keys in the message field") << QString();
        QTest::newRow("keys in the transcript") << QStringLiteral("transcript");
        QTest::newRow("keys on a reply's button") << QStringLiteral("Branch from here");
    }
    void aListReloadAwayFromATrashedConversationKeepsTextAndKeys()
    {
        QFETCH(QString, keysOn);
        const QString kept = m_h.newConversation(QStringLiteral("Kept"));
        const QString trashed = m_h.newConversation(QStringLiteral("Old plans"));
        const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "Plan the garden"}},
                                  QJsonObject{{"role", "assistant"}, {"content", "Start with the beds."}}};
        m_h.fetch("POST", "test/chat/seed", {{"thread_id", trashed}, {"messages", messages}});
        m_h.fetch("POST", "conversations/" + trashed + "/trash");
        // The modern layout greets an empty conversation in place of its transcript.
        UserDefaults::standard().setValue(KavoLayoutStorage::key, KavoLayoutStorage::rawValue(KavoLayout::Modern));
        // A model is set, so no notice covers the chat.
        setUnreachableModel();
        if (QTest::currentTestFailed())
            return;
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        openFromTrash(trashed);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(view.chatViewModel()->messages().size(), qsizetype(2), 10000);
        ComposerDraftStore& drafts = ComposerDraftStore::shared();
        const QString typed = QStringLiteral("Entwurf: Plan B");
        view.chatView()->focusComposer();
        QWidget* field = view.chatView()->inputBar()->textView()->textView();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, typed);
        QTRY_COMPARE(drafts.text(ComposerDraftStore::mainComposerKey, trashed), typed);
        if (keysOn == u"transcript") {
            view.chatView()->messageList()->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(view.chatView()->messageList()->isAncestorOf(QApplication::focusWidget())
                        || QApplication::focusWidget() == view.chatView()->messageList());
        } else if (!keysOn.isEmpty()) {
            QAbstractButton* button = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                for (QAbstractButton* candidate : view.chatView()->messageList()->findChildren<QAbstractButton*>()) {
                    if (candidate->accessibleName() == keysOn && candidate->isVisible())
                        button = candidate;
                }
                return button != nullptr;
            }(), 10000);
            button->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), button);
        }

        // Another conversation's new title reaches the window through its event stream.
        m_h.fetch("POST", "conversations/" + kept + "/rename", {{"title", QStringLiteral("Kept, renamed")}});
        QTRY_COMPARE_WITH_TIMEOUT(view.chatViewModel()->currentThreadID(), kept, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(view.currentTabThreadID(), kept, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(view.listModel()->conversations().first().title, QStringLiteral("Kept, renamed"), 10000);
        QCOMPARE(drafts.text(ComposerDraftStore::mainComposerKey, trashed), typed);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        const QString next = QStringLiteral("Weiter");
        QTest::keyClicks(QApplication::focusWidget(), next);
        QTRY_COMPARE(view.chatView()->composer()->inputText(), next);
        QTRY_COMPARE(drafts.text(ComposerDraftStore::mainComposerKey, kept), next);
        QCOMPARE(drafts.text(ComposerDraftStore::mainComposerKey, trashed), typed);
    }

private:
    // The backend is set to a model on a loopback port nothing listens on.
    void setUnreachableModel()
    {
        const QUrl model = unreachableLoopbackURL();
        QVERIFY(model.isValid());
        m_h.fetch("POST", "preferences",
                  {{"inference_engine", "external"}, {"use_external_backend", true}, {"mlx_enabled", false},
                   {"backend_base_url", model.toString() + QStringLiteral("/v1")}});
    }

    // Clicks the Trash row of `threadID` and waits until the chat shows it.
    void openFromTrash(const QString& threadID)
    {
        ContentView& view = *m_h.content;
        QTRY_VERIFY_WITH_TIMEOUT(threadIDsOf(view.listModel()->trashed()).contains(threadID), 10000);
        std::optional<Conversation> row;
        for (const Conversation& conversation : view.listModel()->trashed()) {
            if (conversation.threadID == threadID)
                row = conversation;
        }
        QVERIFY(row);
        view.selection()->handleTrashRowClick(*row);
        QTRY_COMPARE_WITH_TIMEOUT(view.currentTabThreadID(), threadID, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(view.chatViewModel()->currentThreadID(), threadID, 10000);
        // Its opening has reached the backend: the thread is current there.
        QTRY_COMPARE_WITH_TIMEOUT(ContentViewStandin::fetchReply(*m_h.backend, "GET", QStringLiteral("conversations")).currentThread,
                                  threadID.toUtf8(), 10000);
    }

    ContentViewActionHarness m_h;
};

KAVO_TEST(TestContentViewTrash)
#include "TestContentViewTrash.moc"
