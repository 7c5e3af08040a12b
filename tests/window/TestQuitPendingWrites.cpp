#include "activity/InboxRowParsers.h"
#include "app/Conversation.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesViewModel.h"
#include "app/PythonBackend.h"
#include "app/QuitPath.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ComposerDraftStore.h"
#include "platform/AppClock.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "settings/NetworkPrefsPane.h"
#include "settings/ProfilePrefsPane.h"
#include "support/StandinPreferences.h"
#include "support/EventLoopUntilQuit.h"
#include "support/TestRegistry.h"
#include "support/VaultStandinNotes.h"
#include "vault/VaultEditorColumn.h"
#include "vault/VaultRichNoteTextView.h"
#include "vault/VaultUnsavedDrafts.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ContentView.h"
#include "window/ContentViewStandinWindow.h"
#include "window/ConversationListLoader.h"
#include "window/ConversationListModel.h"
#include "window/ConversationSidebar.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarRenameField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

// One thing the user types into and the store that keeps it: `type` types `text` and leaves the
// keyboard where it is; `stored` reads the store back; `reopen` shows the stored text afresh, as
// after a restart, in what `shown` reads.
struct QuitWriterCase
{
    std::function<bool()> start;
    std::function<void(const QString& text)> type;
    std::function<void()> close;
    std::function<QString()> stored;
    std::function<bool()> reopen;
    std::function<QString()> shown;
};

// A vault note on the real stand-in, edited in the real editor.
struct QuitNoteWriter : VaultStandinNotes
{
    ProactiveInboxItem note;
    std::unique_ptr<VaultWorkspaceSession> session;
    std::unique_ptr<VaultEditorColumn> column;

    VaultEditorColumn::Values values()
    {
        VaultEditorColumn::Values v;
        v.session = session.get();
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.backend = &endpoint;
        return v;
    }

    bool open()
    {
        session = std::make_unique<VaultWorkspaceSession>();
        column = std::make_unique<VaultEditorColumn>(values());
        session->setSelectedNoteID(note.id);
        return QTest::qWaitFor([this] { return session->vaultNoteDetailLoadedForNoteID == note.id; }, 20000);
    }

    QuitWriterCase writerCase()
    {
        return {[this] {
                    if (!VaultStandinNotes::start())
                        return false;
                    note = fileNote(QStringLiteral("Garden"), QStringLiteral("Beds"));
                    return open();
                },
                [this](const QString& text) {
                    QTextCursor cursor = column->bodyEditor()->textCursor();
                    cursor.movePosition(QTextCursor::End);
                    column->bodyEditor()->setTextCursor(cursor);
                    column->bodyEditor()->textCursor().insertText(text);
                },
                [this] {
                    column.reset();
                    session.reset();
                },
                [this] {
                    return send("GET", QStringLiteral("captures/") + note.id)
                        .body.value(QStringLiteral("capture")).toObject().value(QStringLiteral("body")).toString();
                },
                [this] {
                    const QJsonObject stored =
                        send("GET", QStringLiteral("captures/") + note.id).body.value(QStringLiteral("capture")).toObject();
                    items = {parseCaptureRow(stored).value()};
                    return open();
                },
                [this] { return column ? column->bodyEditor()->markdown() : QString(); }};
    }
};

// A settings field that hands its text on when it is left, on the real stand-in's preferences.
struct QuitSettingsWriter
{
    StandinPreferences standin;
    std::unique_ptr<PreferencesViewModel> store;
    std::unique_ptr<NetworkPrefsPane> pane;

    bool open()
    {
        store = std::make_unique<PreferencesViewModel>();
        if (!standin.load(*store))
            return false;
        pane = std::make_unique<NetworkPrefsPane>(store.get(), PreferencesEnvironment{});
        pane->show();
        pane->activateWindow();
        return QTest::qWaitForWindowActive(pane.get())
               && QTest::qWaitFor([this] { return pane->fallbackField()->isEnabled(); }, 20000);
    }

    static QString fallbackOf(const QJsonValue& section)
    {
        return section.toObject().value(QStringLiteral("public_fallback_url")).toString();
    }

    QuitWriterCase writerCase()
    {
        return {[this] {
                    if (!standin.start())
                        return false;
                    const QJsonObject search{{"use_local_docker", true},
                                             {"base_url", NetworkPrefsPane::defaultBaseURL()},
                                             {"port", 8888},
                                             {"public_fallback_url", NetworkPrefsPane::defaultFallbackURL()}};
                    return standin.call("POST", QStringLiteral("/preferences"), {{"_config_search", search}}) == 200 && open();
                },
                [this](const QString& text) {
                    QLineEdit* field = pane->fallbackField();
                    field->setFocus();
                    field->selectAll();
                    QTest::keyClicks(field, text);
                },
                [this] {
                    pane.reset();
                    store.reset();
                },
                [this] { return fallbackOf(standin.stored().value(QStringLiteral("_config_search"))); },
                [this] { return open(); },
                [this] { return pane ? pane->fallbackField()->text() : QString(); }};
    }
};

// A settings pane kept only by its Save button: the Profile pane's Name on the real stand-in.
struct QuitProfileWriter
{
    StandinPreferences standin;
    std::unique_ptr<PreferencesViewModel> store;
    std::unique_ptr<ProfilePrefsPane> pane;

    bool open()
    {
        store = std::make_unique<PreferencesViewModel>();
        if (!standin.load(*store))
            return false;
        pane = std::make_unique<ProfilePrefsPane>(store.get(), PreferencesEnvironment{});
        QSignalSpy loaded(pane.get(), &ProfilePrefsPane::loadFinished);
        pane->show();
        pane->activateWindow();
        return QTest::qWaitForWindowActive(pane.get()) && (loaded.size() > 0 || loaded.wait(20000))
               && pane->errorMessage().isEmpty();
    }

    QuitWriterCase writerCase()
    {
        return {[this] {
                    if (!standin.start())
                        return false;
                    const QJsonObject assistant{{"name", ""}, {"creature", "fox"}, {"vibe", "calm"}, {"emoji", ""}};
                    return standin.call("PUT", QStringLiteral("/workspace/profile"), {{"assistant", assistant}}) == 200
                           && open();
                },
                [this](const QString& text) {
                    QLineEdit* field = pane->nameField();
                    field->setFocus();
                    QTest::keyClicks(field, text);
                },
                [this] {
                    pane.reset();
                    store.reset();
                },
                [this] {
                    QJsonObject reply;
                    standin.call("GET", QStringLiteral("/workspace/profile"), {}, &reply);
                    return reply.value(QStringLiteral("assistant")).toObject().value(QStringLiteral("name")).toString();
                },
                [this] { return open(); },
                [this] { return pane ? pane->nameField()->text() : QString(); }};
    }
};

// A conversation's title typed into the main window's sidebar, in the row's own field opened
// by its menu's Rename (then sent with Return, or given up with Escape, when `ending` says), on
// the stand-in the window's supervisor runs. Its close ends the backend too, as the termination
// does on the way out, so `stored` reads what a fresh start finds.
struct QuitRenameWriter
{
    std::optional<Qt::Key> ending;
    std::unique_ptr<PythonBackend> backend;
    std::unique_ptr<ContentViewStandin::MainWindow> window;
    QString thread;
    bool prepared = false;

    ~QuitRenameWriter()
    {
        window.reset();
        if (backend)
            backend->stop();
        if (prepared)
            ContentViewStandin::finishClass();
    }

    SidebarConversationListView* sidebar() const
    {
        return window && window->content() ? window->content()->sidebar()->conversationList() : nullptr;
    }

    bool open()
    {
        if (!backend)
            ContentViewStandin::startReadyBackend(backend);
        window = std::make_unique<ContentViewStandin::MainWindow>(backend.get(), QSize(1280, 820));
        ContentView* content = window->content();
        return content && QTest::qWaitFor([&] {
                   return content->listLoader()->loadedOnce() && sidebar()->list()->indexOfItemKey(thread) >= 0;
               }, 20000);
    }

    QuitWriterCase writerCase()
    {
        return {[this] {
                    ContentViewStandin::prepareClass();
                    prepared = true;
                    ContentViewStandin::resetWindowState();
                    ContentViewStandin::startReadyBackend(backend);
                    thread = ContentViewStandin::fetch(*backend, "POST", QStringLiteral("conversations/new"))
                                 .object().value(QStringLiteral("thread_id")).toString();
                    if (thread.isEmpty() || !open())
                        return false;
                    // The backend takes a while over the new title: a quit that leaves before
                    // its answer loses it with the backend.
                    int held = 0;
                    ContentViewStandin::fetch(*backend, "POST", QStringLiteral("test/slow"),
                                              {{"method", "POST"}, {"path", "conversations/*/rename"}, {"seconds", 1}, {"times", 1}},
                                              &held);
                    if (held != 200)
                        return false;
                    std::unique_ptr<QMenu> menu(sidebar()->contextMenuForItem(sidebar()->list()->indexOfItemKey(thread), nullptr));
                    if (!menu || menu->actions().isEmpty() || menu->actions().first()->text() != QLatin1String("Rename"))
                        return false;
                    menu->actions().first()->trigger();
                    SidebarRenameField* field = sidebar()->list()->renameField();
                    return QTest::qWaitFor([field] { return field->isVisible() && field->hasFocus(); }, 5000);
                },
                [this](const QString& text) {
                    QTest::keyClicks(sidebar()->list()->renameField(), text);
                    if (ending)
                        QTest::keyClick(sidebar()->list()->renameField(), *ending);
                },
                [this] {
                    window.reset();
                    backend->stop();
                    backend.reset();
                },
                [this] {
                    ContentViewStandin::startReadyBackend(backend);
                    const QJsonArray listed = ContentViewStandin::fetch(*backend, "GET", QStringLiteral("conversations")).array();
                    for (const QJsonValue& conversation : listed) {
                        if (conversation.toObject().value(QStringLiteral("thread_id")).toString() == thread)
                            return conversation.toObject().value(QStringLiteral("title")).toString();
                    }
                    return QString();
                },
                [this] { return open(); },
                [this] {
                    const std::optional<Conversation> listed =
                        window && window->content() ? window->content()->listModel()->listedConversation(thread) : std::nullopt;
                    return listed ? listed->title : QString();
                }};
    }
};

} // namespace

// A quit right after typing keeps what was typed: the quit path waits for each writer of the
// user's text, bounded, before it leaves the event loop, and a fresh start shows the text.
class TestQuitPendingWrites : public QObject
{
    Q_OBJECT
private slots:
    // As Kavo runs: the last window closing is no quit of its own.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void quitRightAfterTypingKeepsTheText_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("vault note") << "note" << " and seeds" << "Beds and seeds";
        QTest::newRow("settings field") << "settings" << "https://searx.example.org" << "https://searx.example.org";
        QTest::newRow("profile name") << "profile" << "SproutQ" << "SproutQ";
        QTest::newRow("conversation title") << "rename" << "Steuer 2026 Ü" << "Steuer 2026 Ü";
        QTest::newRow("conversation title sent") << "rename sent" << "Steuer 2026 Ü" << "Steuer 2026 Ü";
        // Escape gives the title up: the quit sends nothing.
        QTest::newRow("conversation title given up") << "rename given up" << "Steuer 2026 Ü" << "New Conversation";
    }
    void quitRightAfterTypingKeepsTheText()
    {
        QFETCH(QString, writer);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QuitNoteWriter note;
        QuitSettingsWriter settings;
        QuitProfileWriter profile;
        QuitRenameWriter rename;
        if (writer == QLatin1String("rename sent"))
            rename.ending = Qt::Key_Return;
        else if (writer == QLatin1String("rename given up"))
            rename.ending = Qt::Key_Escape;
        const QuitWriterCase writes = writer == QLatin1String("note")       ? note.writerCase()
                                      : writer == QLatin1String("settings") ? settings.writerCase()
                                      : writer.startsWith(u"rename")        ? rename.writerCase()
                                                                            : profile.writerCase();
        QVERIFY(writes.start());
        QuitPath quit(nullptr);

        // Typed and quit with the keys' own timing: inside the application's loop, at once.
        QTimer::singleShot(0, qApp, [&] {
            writes.type(typed);
            quit.requestQuit(QStringLiteral("Quit command"));
        });
        QCOMPARE(runEventLoopUntilQuit(), 0);
        // Gone with the application: nothing of theirs runs after the loop.
        writes.close();
        QCOMPARE(writes.stored(), kept);
        QVERIFY(writes.reopen());
        QTRY_COMPARE(writes.shown(), kept);
        writes.close();
    }

    // The backend refuses the note's save at the quit (a full disk): the quit waits for its copy
    // on disk, asks nothing, and the note opened again shows the edit from that copy.
    void aQuitKeepsTheCopyOfANoteWhoseSaveFailed()
    {
        QuitNoteWriter note;
        const QuitWriterCase writes = note.writerCase();
        QVERIFY(writes.start());
        const QJsonObject refusal{{QStringLiteral("method"), QStringLiteral("PATCH")},
                                  {QStringLiteral("path"), QStringLiteral("captures/*")},
                                  {QStringLiteral("status"), 507},
                                  {QStringLiteral("error"), QStringLiteral("The disk is full.")}};
        QCOMPARE(note.send("POST", QStringLiteral("test/refuse"), refusal).status, 200);
        QuitPath quit(nullptr);

        QTimer::singleShot(0, qApp, [&] {
            writes.type(QStringLiteral(" and seeds"));
            quit.requestQuit(QStringLiteral("Quit command"));
        });
        QCOMPARE(runEventLoopUntilQuit(), 0);
        QVERIFY(!quit.unsavedQuestion());
        writes.close();
        QCOMPARE(writes.stored(), QStringLiteral("Beds"));
        const QDir copies(VaultUnsavedDrafts::standardFolder());
        const QStringList files = copies.entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        QFile copy(copies.filePath(files.constFirst()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        const std::optional<VaultUnsavedDraft> kept = VaultUnsavedDrafts::decode(copy.readAll());
        QVERIFY(kept);
        QCOMPARE(kept->body, QStringLiteral("Beds and seeds"));

        QCOMPARE(note.send("DELETE", QStringLiteral("test/refuse")).status, 200);
        QVERIFY(writes.reopen());
        QTRY_COMPARE(writes.shown(), QStringLiteral("Beds and seeds"));
        writes.close();
        QVERIFY(QDir(VaultUnsavedDrafts::standardFolder()).removeRecursively());
    }

    // A full disk: the note's save and its copy on disk failed, and so did the quick panel's
    // draft file. The quit says what it would lose and waits when asked to, quitting once all is
    // written; or it quits anyway when told so. Never at once, never silently.
    void aQuitThatWouldLoseTextAsks_data()
    {
        QTest::addColumn<bool>("waits");
        QTest::newRow("quit anyway") << false;
        QTest::newRow("wait until the disk has room") << true;
    }
    void aQuitThatWouldLoseTextAsks()
    {
        QFETCH(bool, waits);
        QuitNoteWriter note;
        const QuitWriterCase writes = note.writerCase();
        QVERIFY(writes.start());
        ManualClock editorClock;
        note.column->setClock(editorClock);
        const QString diskFull = QStringLiteral("The disk is full. Free some space on it, then try again.");
        QCOMPARE(note.send("POST", QStringLiteral("test/refuse"),
                           {{QStringLiteral("method"), QStringLiteral("PATCH")}, {QStringLiteral("path"), QStringLiteral("captures/*")},
                            {QStringLiteral("status"), 507}, {QStringLiteral("error"), diskFull}})
                     .status,
                 200);
        // Nothing of Kavo's own can be written either: a file stands where the copies' folder
        // goes, a folder where the drafts file goes.
        const QString copies = VaultUnsavedDrafts::standardFolder();
        QVERIFY(QDir().mkpath(QFileInfo(copies).absolutePath()));
        QFile blocker(copies);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString drafts = ComposerDraftStore::shared().path();
        QFile::remove(drafts);
        QVERIFY(QDir().mkpath(drafts));

        writes.type(QStringLiteral(" and seeds"));
        editorClock.advance(VaultEditorColumn::kSaveDebounceMs);
        QTRY_COMPARE_WITH_TIMEOUT(note.session->saveStatus(), QStringLiteral("Couldn't save \u2014 retrying"), 20000);
        editorClock.advance(VaultEditorColumn::kSaveRetryMs);
        QTRY_COMPARE_WITH_TIMEOUT(note.session->saveStatus(), QStringLiteral("Save failed"), 20000);
        note.column->unsavedDrafts().waitForFiles();
        QVERIFY(note.column->hasFailedSave());

        StaticBackendEndpoint endpoint(note.backend.baseUrl(), note.backend.token());
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel quick(&endpoint, nullptr, &trigger);
        quick.keepUnsentText();
        quick.setText(QStringLiteral("Buy lamp oil"));
        ComposerDraftStore::shared().waitForFiles();
        QVERIFY(ComposerDraftStore::shared().lastWriteFailed());

        ManualClock quitClock;
        QuitPath quit(nullptr);
        quit.setClock(quitClock);
        bool asked = false;
        bool freed = false;
        QString question;
        QTimer answering;
        connect(&answering, &QTimer::timeout, qApp, [&] {
            if (QMessageBox* box = quit.unsavedQuestion(); box && box->isVisible() && !asked) {
                asked = true;
                question = box->text();
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == (waits ? QuitPath::waitButtonText() : QuitPath::quitAnywayButtonText()))
                        button->click();
                }
                return;
            }
            if (!asked || !waits)
                return;
            if (!freed) {
                // Room again: the backend takes the note, the drafts file can be written.
                freed = true;
                note.send("DELETE", QStringLiteral("test/refuse"));
                QDir(drafts).removeRecursively();
                QFile::remove(copies);
            }
            quitClock.advance(QuitPath::kUnsavedRecheck.count());
        });
        answering.start(20);
        QTimer::singleShot(0, qApp, [&] { quit.requestQuit(QStringLiteral("Quit command")); });
        QCOMPARE(runEventLoopUntilQuit(), 0);
        answering.stop();
        QVERIFY(asked);
        QCOMPARE(question, QuitPath::unsavedQuestionText({QStringLiteral("the note “Garden”"),
                                                          QStringLiteral("your message in the quick panel")}));
        QCOMPARE(question, QStringLiteral("Not saved yet: the note “Garden” and your message in the quick panel. "
                                          "Quitting now loses it."));
        ComposerDraftStore::shared().waitForFiles();
        note.column->unsavedDrafts().waitForFiles();
        writes.close();
        if (!waits) {
            // Told, and quit anyway: what could not be written is gone, as the question said.
            QFile::remove(copies);
            QDir(drafts).removeRecursively();
        }
        // As after a restart: after Wait, the note and the quick panel's text are all there.
        const QString kept = waits ? QStringLiteral("Beds and seeds") : QStringLiteral("Beds");
        QVERIFY(writes.reopen());
        QTRY_COMPARE(writes.shown(), kept);
        QCOMPARE(ComposerDraftStore(drafts).text(ComposerDraftStore::quickPanelKey, quick.currentQuickThreadID()),
                 waits ? QStringLiteral("Buy lamp oil") : QString());
        writes.close();
        quick.setText(QString());
        ComposerDraftStore::shared().waitForFiles();
    }
};

KAVO_TEST(TestQuitPendingWrites)
#include "TestQuitPendingWrites.moc"
