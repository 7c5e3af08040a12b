#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "support/ConversationIDs.h"
#include "support/ForgetComposerDrafts.h"
#include "support/TestRegistry.h"
#include "window/ContentViewActionHarness.h"
#include "window/ConversationListModel.h"
#include "window/sidebar/SidebarConversationListCanvas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>

// Empty Trash with the conversation shown in the Trash, by the keys or the pointer: every key
// typed from the moment the question is answered lands in the message field, in the conversation
// shown in place of the erased one, after the text typed in the erased one; none is lost on the
// way (a Space on the conversation list does nothing).
class TestEmptyTrashKeepsTyping : public QObject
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

    void keysTypedAsTheQuestionIsAnsweredReachTheMessageField_data()
    {
        QTest::addColumn<bool>("byKeys"); // or by the pointer
        QTest::addColumn<QString>("unsent"); // typed in the erased conversation before
        QTest::newRow("by the keys, over unsent text") << true << QStringLiteral("Noch nicht gesendet");
        QTest::newRow("by the pointer, over unsent text") << false << QStringLiteral("Noch nicht gesendet");
        QTest::newRow("by the keys, nothing unsent") << true << QString();
    }
    void keysTypedAsTheQuestionIsAnsweredReachTheMessageField()
    {
        QFETCH(bool, byKeys);
        QFETCH(QString, unsent);
        const QString kept = m_h.newConversation(QStringLiteral("Kept"));
        const QString erased = m_h.newConversation(QStringLiteral("Old plans"));
        m_h.fetch("POST", "conversations/" + erased + "/trash");
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.resize(1280, 720);
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* list = view.findChild<SidebarConversationListCanvas*>();
        QVERIFY(list);
        const QString trashRow = QStringLiteral("trash:") + erased;
        QTRY_VERIFY_WITH_TIMEOUT(list->indexOfItemKey(trashRow) >= 0, 10000);

        // The trashed conversation is opened from its row, and written in.
        list->setFocus(Qt::TabFocusReason);
        list->setFocusedItem(list->indexOfItemKey(trashRow));
        QTest::keyClick(list, Qt::Key_Return);
        ChatViewModel* chat = view.chatViewModel();
        QTRY_VERIFY_WITH_TIMEOUT(chat->currentThreadID() == erased && !chat->isTransitioning(), 10000);
        QTextEdit* field = view.chatView()->inputBar()->textView()->findChild<QTextEdit*>();
        QVERIFY(field);
        ChatComposerController* composer = view.chatView()->composer();
        ComposerDraftStore& drafts = ComposerDraftStore::shared();
        if (!unsent.isEmpty()) {
            view.chatView()->focusComposer();
            QTRY_COMPARE(QApplication::focusWidget(), field);
            QTest::keyClicks(field, unsent);
            QTRY_COMPARE(drafts.text(ComposerDraftStore::mainComposerKey, erased), unsent);
        }

        // Empty Trash, asked and answered.
        if (byKeys) {
            list->setFocus(Qt::BacktabFocusReason);
            list->setFocusedItem(list->indexOfItemKey(QStringLiteral("header:trash")));
            QVERIFY(list->isEmptyTrashStop(list->focusedItem()));
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->emptyTrashButtonRect().center());
        }
        QMessageBox* question = nullptr;
        QTRY_VERIFY((question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
        QAbstractButton* erase = nullptr;
        for (QAbstractButton* button : question->buttons())
            if (button->text() == QStringLiteral("Erase Everything in Trash"))
                erase = button;
        QVERIFY(erase);
        if (byKeys) {
            erase->setFocus(Qt::TabFocusReason);
            QTest::keyClick(erase, Qt::Key_Space);
        } else {
            QTest::mouseClick(erase, Qt::LeftButton);
            // The window system gives the window under the closed question the keys back (the
            // test platform leaves that to the application).
            view.activateWindow();
        }

        // One key a turn, each where the keys are then, while the backend answers when it does.
        const QString typed = QStringLiteral(" und dann noch etwas");
        for (const QChar character : typed) {
            QCoreApplication::processEvents();
            QWidget* keys = QApplication::focusWidget();
            QVERIFY(keys);
            QTest::keyClick(keys, character.toLatin1());
        }
        QTRY_VERIFY_WITH_TIMEOUT(chat->currentThreadID() == kept && !chat->isTransitioning(), 10000);
        QVERIFY(!threadIDsOf(view.listModel()->conversations()).contains(erased));
        const QString expected = unsent + typed;
        QTRY_COMPARE_WITH_TIMEOUT(composer->inputText(), expected, 5000);
        QCOMPARE(field->toPlainText(), expected);
        QCOMPARE(QApplication::focusWidget(), field);
        drafts.waitForFiles();
        QCOMPARE(drafts.text(ComposerDraftStore::mainComposerKey, kept), expected);
        QCOMPARE(drafts.text(ComposerDraftStore::mainComposerKey, erased), QString());
    }

private:
    ContentViewActionHarness m_h;
};

KAVO_TEST(TestEmptyTrashKeepsTyping)
#include "TestEmptyTrashKeepsTyping.moc"
