#include "app/AppDelegate.h"
#include "app/PythonBackend.h"
#include "app/QuitPath.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "support/EventLoopUntilQuit.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandinWindow.h"
#include "window/KavoApp.h"
#include "window/KavoAppMainChat.h"

#include <QApplication>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// One composer of the running application: the field typed in, what it holds, the conversation
// it is typed in, and its send.
struct KeptComposer
{
    QString key;

    static ChatView* mainChat(const KavoApp& app)
    {
        ContentView* content = app.mainWindow() ? app.mainWindow()->findChild<ContentView*>() : nullptr;
        return content ? content->findChild<ChatView*>() : nullptr;
    }

    // Shows the composer, its conversation loaded, and gives it the keyboard.
    QWidget* open(KavoApp& app) const
    {
        if (key == ComposerDraftStore::mainComposerKey) {
            ChatView* chat = nullptr;
            if (!QTest::qWaitFor([&] {
                    chat = mainChat(app);
                    return chat && !chat->viewModel()->currentThreadID().isEmpty() && !chat->viewModel()->isTransitioning()
                           && chat->inputBar()->textView();
                }, 20000))
                return nullptr;
            // The keys go to the editor inside the composer's text view.
            auto* field = chat->inputBar()->textView()->findChild<QTextEdit*>();
            if (!field)
                return nullptr;
            field->setFocus();
            return field;
        }
        CompactPanelController* quick = app.compactPanelController();
        quick->showPanel();
        QPlainTextEdit* field = nullptr;
        if (!QTest::qWaitFor([&] { return (field = quick->panel()->findChild<QPlainTextEdit*>(QStringLiteral("QuickMessageInput"))); }, 5000))
            return nullptr;
        field->setFocus();
        return field;
    }

    QString shown(const KavoApp& app) const
    {
        if (key == ComposerDraftStore::mainComposerKey)
            return mainChat(app) ? mainChat(app)->composer()->inputText() : QString();
        return app.compactPanelController()->model() ? app.compactPanelController()->model()->text() : QString();
    }

    QString thread(const KavoApp& app) const
    {
        if (key == ComposerDraftStore::mainComposerKey)
            return mainChat(app) ? mainChat(app)->viewModel()->currentThreadID() : QString();
        return app.compactPanelController()->model()->currentQuickThreadID();
    }

    void send(const KavoApp& app) const
    {
        if (key == ComposerDraftStore::mainComposerKey)
            mainChat(app)->composer()->sendComposerMessage();
        else
            app.compactPanelController()->model()->send();
    }
};

// The user messages the stand-in holds of a conversation.
QStringList userMessagesOf(const PythonBackend& backend, const QString& threadID)
{
    const ContentViewStandin::Reply exported =
        ContentViewStandin::fetchReply(backend, "GET", QStringLiteral("conversations/") + threadID + QStringLiteral("/export"));
    QStringList texts;
    for (const QJsonValue& message : exported.document.object().value(QStringLiteral("messages")).toArray()) {
        if (message.toObject().value(QStringLiteral("role")).toString() == QLatin1String("user"))
            texts.append(message.toObject().value(QStringLiteral("content")).toString());
    }
    return texts;
}

} // namespace

// Text typed into a composer and not sent outlives a quit right after typing: a fresh start of
// Kavo on the same home shows it in the composer of the conversation it was typed in, unsent,
// and sending it drops it from the store.
class TestQuitKeepsComposerText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As Kavo runs: the last window closing is no quit of its own.
        QApplication::setQuitOnLastWindowClosed(false);
        ContentViewStandin::prepareClass();
    }
    void cleanupTestCase() { ContentViewStandin::finishClass(); }
    void init() { ContentViewStandin::resetWindowState(); }

    void unsentTextComesBackAfterAQuit_data()
    {
        QTest::addColumn<QString>("composer");
        QTest::addColumn<QString>("typed");
        QTest::newRow("main chat") << ComposerDraftStore::mainComposerKey << "Plan the garden beds";
        QTest::newRow("quick panel") << ComposerDraftStore::quickPanelKey << "Buy lamp oil";
    }
    void unsentTextComesBackAfterAQuit()
    {
        QFETCH(QString, composer);
        QFETCH(QString, typed);
        const KeptComposer kept{composer};
        QString thread;
        {
            KavoApp app;
            QVERIFY(KavoAppMainChat::startKavo(app));
            QWidget* field = kept.open(app);
            QVERIFY(field);
            thread = kept.thread(app);
            QVERIFY(!thread.isEmpty());

            // Typed and quit with the keys' own timing: inside the application's loop, at once.
            QTimer::singleShot(0, qApp, [&] {
                QTest::keyClicks(field, typed);
                app.quitPath()->requestQuit(QStringLiteral("Quit command"));
            });
            QCOMPARE(runEventLoopUntilQuit(), 0);
            QCOMPARE(kept.shown(app), typed);
        }
        // On disk, as a new process reads it (the application's file: one for the process, it stays
        // in the home of the first class when they run in one process).
        const QString keptFile = ComposerDraftStore::shared().path();
        QCOMPARE(ComposerDraftStore(keptFile).text(composer, thread), typed);

        KavoApp app;
        // As every launch does: the quick panel starts a new conversation, and the text comes along.
        app.appDelegate()->applicationDidFinishLaunching();
        QVERIFY(KavoAppMainChat::startKavo(app));
        QVERIFY(kept.open(app));
        if (composer == ComposerDraftStore::quickPanelKey) {
            QTRY_VERIFY_WITH_TIMEOUT(!kept.thread(app).isEmpty() && kept.thread(app) != thread, 10000);
            thread = kept.thread(app);
        }
        QTRY_COMPARE_WITH_TIMEOUT(kept.thread(app), thread, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(kept.shown(app), typed, 10000);
        // Put back, never sent by itself.
        QVERIFY(!userMessagesOf(*app.backend(), thread).contains(typed));

        kept.send(app);
        QTRY_VERIFY_WITH_TIMEOUT(userMessagesOf(*app.backend(), thread).contains(typed), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(kept.shown(app), QString(), 10000);
        ComposerDraftStore::shared().waitForFiles();
        QCOMPARE(ComposerDraftStore(keptFile).text(composer, thread), QString());
        if (composer == ComposerDraftStore::quickPanelKey)
            app.compactPanelController()->hidePanel();
        app.backend()->stop();
    }

    // Typed at once after "/new" and Return, and quit before the new thread is ready: the next
    // start shows what was typed in the quick panel's field, without the command.
    void textTypedAfterNewComesBackWithoutTheCommand()
    {
        const KeptComposer kept{ComposerDraftStore::quickPanelKey};
        const QString typed = QStringLiteral("Call the plumber");
        {
            KavoApp app;
            QVERIFY(KavoAppMainChat::startKavo(app));
            QWidget* field = kept.open(app);
            QVERIFY(field);
            QTimer::singleShot(0, qApp, [&] {
                QTest::keyClicks(field, QStringLiteral("/new"));
                QTest::keyClick(field, Qt::Key_Return);
                QTest::keyClicks(field, typed);
                app.quitPath()->requestQuit(QStringLiteral("Quit command"));
            });
            QCOMPARE(runEventLoopUntilQuit(), 0);
        }
        KavoApp app;
        app.appDelegate()->applicationDidFinishLaunching();
        QVERIFY(KavoAppMainChat::startKavo(app));
        QVERIFY(kept.open(app));
        QTRY_COMPARE_WITH_TIMEOUT(kept.shown(app), typed, 10000);
        auto* field = app.compactPanelController()->panel()->findChild<QPlainTextEdit*>(QStringLiteral("QuickMessageInput"));
        QTRY_COMPARE_WITH_TIMEOUT(field->toPlainText(), typed, 10000);
        app.compactPanelController()->hidePanel();
        app.backend()->stop();
    }
};

KAVO_TEST(TestQuitKeepsComposerText)
#include "TestQuitKeepsComposerText.moc"
