#include "app/PythonBackend.h"
#include "platform/AppClock.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "support/BackendCrashes.h"
#include "support/ForgetComposerDrafts.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "window/BackendStatusView.h"
#include "window/ContentViewStandin.h"
#include "window/ContentViewStandinWindow.h"
#include "window/KavoApp.h"
#include "window/KavoAppMainChat.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>

namespace {

QMessageBox* shownBoxOver(const QWidget* window)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top);
            box && box->isVisible() && box->parentWidget() && box->parentWidget()->window() == window)
            return box;
    return nullptr;
}

// Kavo over the stand-in with `model` answering from `script` (its default one when empty),
// restarting a killed backend at once, and the keys in the message field of its active window.
bool startChattingWith(KavoApp& app, ScriptedModelServer& model, const QJsonObject& script = {})
{
    PythonBackend::Timing timing;
    timing.restartDelayUnit = std::chrono::milliseconds(100);
    timing.recoveryEventDelay = std::chrono::milliseconds(100);
    app.backend()->setTiming(timing);
    QString error;
    if (!model.start(&error, script)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    if (!KavoAppMainChat::startKavo(app) || !answerWith(*app.backend(), model)
        || !QTest::qWaitFor([&app] { return KavoAppMainChat::isReady(app); }, 20000)
        || !QTest::qWaitFor([&app] { return app.mainWindow()->isActiveWindow(); }))
        return false;
    DropTextView* field = KavoAppMainChat::chat(app)->inputBar()->textView()->textView();
    field->setFocus();
    return QTest::qWaitFor([field] { return field->hasFocus(); });
}

} // namespace

// The backend killed outright under a composer holding text, the user typing on while it
// restarts (the busy view standing in for the chat has the keys): once it is back, every key is
// in the composer, which has the keys again, and a settings alert the restart brings hands them
// back to it when it closes. A Return typed meanwhile sent nothing.
class TestBackendCrashKeepsTyping : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        ContentViewStandin::prepareClass();
    }
    void cleanupTestCase()
    {
        forgetComposerDrafts();
        ContentViewStandin::finishClass();
    }
    void init() { ContentViewStandin::resetWindowState(); }

    void typingDuringARestartLandsInTheComposer_data()
    {
        QTest::addColumn<bool>("damagedSettings"); // the restarted backend finds its settings damaged
        QTest::newRow("restart") << false;
        QTest::newRow("restart, then the damaged settings alert") << true;
    }
    void typingDuringARestartLandsInTheComposer()
    {
        QFETCH(bool, damagedSettings);
        const QString kavo = QDir::homePath() + QStringLiteral("/.kavo");
        KavoApp app;
        // A model to answer, as the user set up: without one the restart would open Settings.
        ScriptedModelServer model;
        QVERIFY(startChattingWith(app, model));
        ChatView* chat = KavoAppMainChat::chat(app);
        QPointer<DropTextView> field = chat->inputBar()->textView()->textView();
        const QString before = QStringLiteral("Before the crash, ");
        QTest::keyClicks(field, before);
        QTRY_COMPARE(chat->composer()->inputText(), before);

        // The restart waits until the keys are typed: on a busy machine it could otherwise come
        // and go between two looks.
        ManualClock restartClock;
        app.backend()->setClock(restartClock);
        ::kill(pid_t(app.backend()->processId()), SIGKILL);
        auto* status = app.mainWindow()->findChild<BackendStatusView*>();
        QVERIFY(status);
        QTRY_VERIFY_WITH_TIMEOUT(status->isVisible() && QApplication::focusWidget() == status->startingBar(), 10000);
        QVERIFY(!field->isVisible());
        const QString prefsPath = kavo + QStringLiteral("/app_prefs.json");
        if (damagedSettings) {
            // One bad byte in a value of its own; the rest of the file still reads. Written once
            // the backend is gone, so no save of its own can write over it first.
            QFile file(prefsPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray prefs = file.readAll();
            file.close();
            QVERIFY(prefs.startsWith('{'));
            writeTestFile(prefsPath, prefs.insert(1, "\"assistant_name\": \"Kav\xff\", "));
        }
        // Typed where the keys are, a slip mended, then Return as to send.
        QWidget* keys = QApplication::focusWidget();
        QTest::keyClicks(keys, QStringLiteral("typed while it restartz"));
        QTest::keyClick(keys, Qt::Key_Backspace);
        QTest::keyClicks(keys, QStringLiteral("s"));
        QTest::keyClick(keys, Qt::Key_Return);
        QVERIFY(restartClock.msUntilNext().has_value());
        app.backend()->setClock(AppClock::system());
        restartClock.advance(*restartClock.msUntilNext());

        QTRY_VERIFY_WITH_TIMEOUT(app.backend()->state().isReady() && KavoAppMainChat::isReady(app) && field->isVisible(), 20000);
        if (damagedSettings) {
            QTRY_VERIFY_WITH_TIMEOUT(shownBoxOver(app.mainWindow()), 10000);
            QMessageBox* box = shownBoxOver(app.mainWindow());
            QTRY_VERIFY(box->isActiveWindow());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(!box->isVisible());
        }
        const QString typed = before + QStringLiteral("typed while it restarts");
        QTRY_VERIFY(app.mainWindow()->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), field.data());
        QCOMPARE(field->toPlainText(), typed);
        QTRY_COMPARE(chat->composer()->inputText(), typed);
        const QList<ChatMessage>& shown = chat->viewModel()->messages();
        QVERIFY(std::none_of(shown.cbegin(), shown.cend(), [](const ChatMessage& message) { return message.isUser(); }));
        // The keys go on writing there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" and on"));
        QTRY_COMPARE(chat->composer()->inputText(), typed + QStringLiteral(" and on"));

        app.backend()->stop();
        QFile::remove(prefsPath);
        for (const QString& kept : QDir(kavo).entryList({QStringLiteral("app_prefs.json.unreadable-*")}, QDir::Files))
            QFile::remove(kavo + u'/' + kept);
    }

    // Killed while a reply streams, with the keys in the composer and nothing typed meanwhile:
    // once it is back, the keys are in the composer again, not on the first control of the chat.
    void theKeysComeBackToTheComposerAfterARestartMidReply()
    {
        KavoApp app;
        ScriptedModelServer model;
        const QJsonObject slowReply{{QStringLiteral("match"), QString()},
                                    {QStringLiteral("reply"), QStringLiteral("This reply comes slowly, one word at a time, until it ends.")},
                                    {QStringLiteral("piece_delay"), 0.4}};
        QVERIFY(startChattingWith(app, model, QJsonObject{{QStringLiteral("turns"), QJsonArray{slowReply}}}));
        ChatView* chat = KavoAppMainChat::chat(app);
        QPointer<DropTextView> field = chat->inputBar()->textView()->textView();
        QTest::keyClicks(field, QStringLiteral("Tell me slowly"));
        QTRY_COMPARE(chat->composer()->inputText(), QStringLiteral("Tell me slowly"));
        QTest::keyClick(field, Qt::Key_Return);
        const auto replyStreams = [chat] {
            const QList<ChatMessage>& shown = chat->viewModel()->messages();
            return !shown.isEmpty() && !shown.back().isUser() && shown.back().isStreaming && !shown.back().text.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(replyStreams(), 20000);
        QTRY_VERIFY(field->hasFocus());

        ::kill(pid_t(app.backend()->processId()), SIGKILL);
        auto* status = app.mainWindow()->findChild<BackendStatusView*>();
        QVERIFY(status);
        QTRY_VERIFY_WITH_TIMEOUT(status->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(app.backend()->state().isReady() && KavoAppMainChat::isReady(app), 20000);
        QPointer<DropTextView> shownField = KavoAppMainChat::chat(app)->inputBar()->textView()->textView();
        QTRY_VERIFY(shownField && shownField->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shownField.data()));
        app.backend()->stop();
    }
};

KAVO_TEST(TestBackendCrashKeepsTyping)
#include "TestBackendCrashKeepsTyping.moc"
