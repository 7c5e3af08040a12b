#include "app/AppState.h"
#include "app/FailedWrites.h"
#include "app/QuitPath.h"
#include "app/SettingsPendingWrite.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/StatusStripFrame.h"
#include "chat/transcript/TurnStatusStrips.h"
#include "platform/AppClock.h"
#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/EventLoopUntilQuit.h"
#include "support/ForgetComposerDrafts.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class ThreadModel : public ChatViewModel
{
public:
    using ChatViewModel::setCurrentThreadID;
};

// The chat screen in a window of its own, its composer keeping what is typed as the main window's
// does; the failed writes are tried again on `retries`.
struct UnsavedChatScreen
{
    UnsavedChatScreen()
    {
        FailedWrites::shared().setClock(retries);
        model.setCurrentThreadID(QStringLiteral("unsaved-1"));
        view = new ChatView(&endpoint, QStringLiteral("unsaved-1"), &model, &state, &window);
        view->composer()->keepUnsentText(ComposerDraftStore::mainComposerKey);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(820, 640);
    }
    ~UnsavedChatScreen() { FailedWrites::shared().setClock(AppClock::system()); }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    StatusStripFrame* unsavedStrip() const { return view->statusStrips()->findChild<StatusStripFrame*>(QStringLiteral("UnsavedStrip")); }
    bool unsavedShown() const { return unsavedStrip() && unsavedStrip()->isPresented(); }
    // The strip's texts as drawn, title first.
    QStringList unsavedTexts() const
    {
        QStringList texts;
        if (StatusStripFrame* strip = unsavedStrip()) {
            for (const QLabel* label : strip->findChildren<QLabel*>()) {
                if (!label->text().isEmpty())
                    texts.append(label->text());
            }
        }
        return texts;
    }

    ManualClock retries;
    StaticBackendEndpoint endpoint;
    ThreadModel model;
    AppState state;
    QWidget window;
    ChatView* view = nullptr;
};

// The drafts file cannot be written while a folder stands where it goes, as on a full disk.
struct BlockedDrafts
{
    QString path = ComposerDraftStore::shared().path();
    bool block()
    {
        QFile::remove(path);
        return QDir().mkpath(path);
    }
    bool free() { return QDir(path).removeRecursively(); }
};

} // namespace

// While the chat's text cannot be written, the conversation says so, also after the quit's Wait,
// and the sign goes once a write goes through again.
class TestChatUnsavedStrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        forgetComposerDrafts();
    }
    // What the classes before left to go is gone, with whatever it held unsaved.
    void init()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FailedWrites::shared().refresh();
        QVERIFY2(FailedWrites::shared().things().isEmpty(), qPrintable(FailedWrites::shared().title()));
    }
    void cleanup() { forgetComposerDrafts(); }

    void aMessageThatCannotBeKeptIsToldInTheChat()
    {
        UnsavedChatScreen screen;
        QVERIFY(screen.show());
        BlockedDrafts drafts;
        QVERIFY(drafts.block());
        AccessibilityEar ear;

        ChatComposerController* composer = screen.view->composer();
        QWidget* field = composer->inputBar()->textView();
        field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(QApplication::focusWidget());
        QWidget* keys = QApplication::focusWidget();
        composer->setInputText(QStringLiteral("Seeds to buy"));
        QTRY_VERIFY(ComposerDraftStore::shared().lastWriteFailed());
        QTRY_VERIFY(screen.unsavedShown());
        QCOMPARE(screen.unsavedTexts(), QStringList({QStringLiteral("Not saved yet: your message in the chat."),
                                                     QStringLiteral("Kavo keeps trying to save it.")}));
        QCOMPARE(screen.unsavedStrip()->accessibleName(),
                 QStringLiteral("Not saved yet: your message in the chat. Kavo keeps trying to save it."));
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, screen.unsavedStrip()->accessibleName());
        // The keys stay where the user types.
        QCOMPARE(QApplication::focusWidget(), keys);

        // Typing on while it still fails: told once, not at every key.
        composer->setInputText(QStringLiteral("Seeds to buy and pots"));
        ComposerDraftStore::shared().waitForFiles();
        QTRY_VERIFY(ComposerDraftStore::shared().lastWriteFailed());
        QVERIFY(screen.unsavedShown());
        QCOMPARE(ear.announcements().size(), 1);

        // Tried again while the disk is still full: the strip stays, and nothing more is told.
        int gone = 0;
        QObject watching;
        connect(&FailedWrites::shared(), &FailedWrites::changed, &watching, [&gone] { gone += FailedWrites::shared().things().isEmpty(); });
        for (int retry = 0; retry < 2; ++retry) {
            screen.retries.advance(FailedWrites::kRetry.count());
            ComposerDraftStore::shared().waitForFiles();
            QVERIFY(ComposerDraftStore::shared().lastWriteFailed());
            // What the writer says as its try ends reaches the strip.
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
        }
        QCOMPARE(gone, 0);
        QVERIFY(screen.unsavedShown());
        QCOMPARE(ear.announcements().size(), 1);
        // The strips redrawn for the conversation's own changes tell nothing of this one.
        ear.clear();
        screen.model.setSendButtonState(QStringLiteral("stop"));
        screen.model.setSendButtonState(QStringLiteral("send"));
        for (const AccessibilityEar::Heard& heard : ear.heard())
            QVERIFY2(!heard.name.startsWith(QStringLiteral("Not saved yet")), qPrintable(heard.name));

        // Room again: the next try writes it, and the sign goes without another key.
        QVERIFY(drafts.free());
        screen.retries.advance(FailedWrites::kRetry.count());
        ComposerDraftStore::shared().waitForFiles();
        QTRY_VERIFY(!screen.unsavedShown());
        QCOMPARE(ComposerDraftStore(drafts.path).text(ComposerDraftStore::mainComposerKey, QStringLiteral("unsaved-1")),
                 QStringLiteral("Seeds to buy and pots"));
    }

    // Settings that cannot be written are told in the chat as well, until a retry writes them.
    void settingsThatCannotBeSavedAreToldInTheChat()
    {
        QTemporaryDir folder;
        bool room = false;
        UserDefaults settings(folder.filePath(QStringLiteral("user-defaults.json")),
                              [&room](const QString& file, const QByteArray& data, QString* error) {
                                  if (!room) {
                                      *error = QStringLiteral("No space left on device");
                                      return false;
                                  }
                                  QFile out(file);
                                  return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
                              });
        keepUnsavedSettingsForQuit(settings);
        UnsavedChatScreen screen;
        QVERIFY(screen.show());

        settings.setValue(QStringLiteral("kavo_theme"), QStringLiteral("dark"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot save")));
        QVERIFY(!settings.sync());
        QTRY_VERIFY(screen.unsavedShown());
        QCOMPARE(screen.unsavedTexts().value(0), QStringLiteral("Not saved yet: your changed settings."));

        room = true;
        screen.retries.advance(FailedWrites::kRetry.count());
        QVERIFY(!settings.hasUnsavedChanges());
        QTRY_VERIFY(!screen.unsavedShown());
    }

    // The quit names what it would lose; after Wait the chat still shows it, until it is written
    // and Kavo quits.
    void afterWaitTheChatStillShowsWhatIsNotSaved()
    {
        UnsavedChatScreen screen;
        QVERIFY(screen.show());
        BlockedDrafts drafts;
        QVERIFY(drafts.block());
        screen.view->composer()->setInputText(QStringLiteral("Water the beds"));
        QTRY_VERIFY(screen.unsavedShown());

        ManualClock quitClock;
        QuitPath quit(nullptr);
        quit.setClock(quitClock);
        bool asked = false;
        bool shownAfterWait = false;
        QStringList textsAfterWait;
        QTimer answering;
        connect(&answering, &QTimer::timeout, qApp, [&] {
            if (QMessageBox* box = quit.unsavedQuestion(); box && box->isVisible() && !asked) {
                asked = true;
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == QuitPath::waitButtonText())
                        button->click();
                }
                return;
            }
            if (!asked || quit.unsavedQuestion())
                return;
            if (!shownAfterWait) {
                // The question has gone; what it named is still in sight.
                shownAfterWait = screen.unsavedShown();
                textsAfterWait = screen.unsavedTexts();
                drafts.free();
            }
            quitClock.advance(QuitPath::kUnsavedRecheck.count());
            screen.retries.advance(QuitPath::kUnsavedRecheck.count());
        });
        answering.start(20);
        QTimer::singleShot(0, qApp, [&] { quit.requestQuit(QStringLiteral("Quit command")); });
        QCOMPARE(runEventLoopUntilQuit(), 0);
        answering.stop();
        QVERIFY(asked);
        QVERIFY(shownAfterWait);
        QCOMPARE(textsAfterWait.value(0), QStringLiteral("Not saved yet: your message in the chat."));
        ComposerDraftStore::shared().waitForFiles();
        QCOMPARE(ComposerDraftStore(drafts.path).text(ComposerDraftStore::mainComposerKey, QStringLiteral("unsaved-1")),
                 QStringLiteral("Water the beds"));
        QTRY_VERIFY(!screen.unsavedShown());
    }
};

KAVO_TEST(TestChatUnsavedStrip)
#include "TestChatUnsavedStrip.moc"
