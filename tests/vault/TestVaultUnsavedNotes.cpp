#include "activity/InboxRowParsers.h"
#include "app/PendingWrites.h"
#include "platform/AppClock.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"
#include "support/VaultStandinNotes.h"
#include "vault/VaultEditorColumn.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultNewNoteBody.h"
#include "vault/VaultRichNoteTextView.h"
#include "vault/VaultUnsavedDrafts.h"
#include "vault/VaultWorkspaceSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace {

constexpr int kUnsavedNotesWaitMs = 30000;
const QString kUnsavedNotesDiskFull = QStringLiteral("The disk is full. Free some space on it, then try again.");

// The stand-in and the note list of a vault editor that may be opened again, as after a restart.
struct UnsavedNotesStandin : VaultStandinNotes
{
    // The inputs of the editor (or the navigator) over `session` and this note list.
    template<typename Values = VaultEditorColumn::Values>
    Values values(VaultWorkspaceSession& session)
    {
        Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.backend = &endpoint;
        return v;
    }

    QString storedBody(const QString& id) const
    {
        return send("GET", QStringLiteral("captures/") + id)
            .body.value(QStringLiteral("capture")).toObject().value(QStringLiteral("body")).toString();
    }

    // The note list as a fresh start reads it from the stand-in.
    void reloadItems()
    {
        QList<ProactiveInboxItem> reloaded;
        for (const ProactiveInboxItem& item : items) {
            const QJsonObject stored = send("GET", QStringLiteral("captures/") + item.id).body.value(QStringLiteral("capture")).toObject();
            reloaded.append(parseCaptureRow(stored).value());
        }
        items = reloaded;
    }

    // Every note save the stand-in receives is answered with `status` and `error`.
    bool refuseSaves(int status, const QString& error)
    {
        return send("POST", QStringLiteral("test/refuse"),
                    {{QStringLiteral("method"), QStringLiteral("PATCH")}, {QStringLiteral("path"), QStringLiteral("captures/*")},
                     {QStringLiteral("status"), status}, {QStringLiteral("error"), error}})
                   .status == 200;
    }
    void acceptSaves() { send("DELETE", QStringLiteral("test/refuse")); }

    // The disk is full under the backend: it refuses every new note and every note change.
    bool fillTheDisk()
    {
        return refuseSaves(507, kUnsavedNotesDiskFull)
               && send("POST", QStringLiteral("test/refuse"),
                       {{QStringLiteral("method"), QStringLiteral("POST")}, {QStringLiteral("path"), QStringLiteral("captures")},
                        {QStringLiteral("status"), 507}, {QStringLiteral("error"), kUnsavedNotesDiskFull}})
                          .status
                      == 200;
    }

    // How many note changes the full disk refused.
    int refusedSaves() const
    {
        const BackendTestSupport::HttpResult rules = send("GET", QStringLiteral("test/refuse"));
        const QJsonArray list = QJsonDocument::fromJson(rules.data).array();
        for (const QJsonValue& rule : list) {
            if (rule.toObject().value(QStringLiteral("method")).toString() == QLatin1String("PATCH"))
                return rule.toObject().value(QStringLiteral("refused")).toInt();
        }
        return -1;
    }

    // The stored notes with this body.
    int notesWithBody(const QString& body) const
    {
        int found = 0;
        for (const QJsonValue& row : send("GET", QStringLiteral("captures")).body.value(QStringLiteral("captures")).toArray())
            found += row.toObject().value(QStringLiteral("body")).toString() == body ? 1 : 0;
        return found;
    }
};

void typeAtTheEnd(VaultEditorColumn& column, const QString& text)
{
    QTextCursor cursor = column.bodyEditor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    column.bodyEditor()->setTextCursor(cursor);
    column.bodyEditor()->textCursor().insertText(text);
}

} // namespace

// What the user typed into a note stays theirs when the backend does not take it: the editor keeps
// it, the note shows it again when it is opened again, also after a restart, and it goes out again.
class TestVaultUnsavedNotes : public QObject
{
    Q_OBJECT
private slots:
    void aRefusedSaveKeepsTheText_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("shown");
        QTest::newRow("too long") << "413" << "Could not save note: the note is too long (the limit is 16,000,000 characters)";
        QTest::newRow("server failure without a text") << "500" << "Could not save note: Request failed (500)";
        QTest::newRow("backend not ready") << "idle" << "Could not save note: Backend not ready. Try again in a moment.";
    }
    void aRefusedSaveKeepsTheText()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, shown);
        UnsavedNotesStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.fileNote(QStringLiteral("Pasted"), QStringLiteral("First line"));
        const ProactiveInboxItem other = standin.fileNote(QStringLiteral("Other"), QStringLiteral("Elsewhere"));
        const QString typed = QStringLiteral("First line\n") + QStringLiteral("a line of what was pasted\n").repeated(2000).trimmed();
        {
            VaultWorkspaceSession session;
            VaultEditorColumn column(standin.values(session));
            session.setSelectedNoteID(note.id);
            QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(note.id));
            if (refusal == QLatin1String("413"))
                QVERIFY(standin.refuseSaves(413, QStringLiteral("the note is too long (the limit is 16,000,000 characters)")));
            else if (refusal == QLatin1String("500"))
                QVERIFY(standin.refuseSaves(500, QString()));
            else
                standin.endpoint.setIdle();
            column.show();
            QVERIFY(QTest::qWaitForWindowExposed(&column));
            AccessibilityEar ear;
            typeAtTheEnd(column, typed.mid(QStringLiteral("First line").size()));
            QCOMPARE(column.draftBody(), typed);
            QTRY_COMPARE_WITH_TIMEOUT(session.saveStatus(), QStringLiteral("Save failed"), kUnsavedNotesWaitMs);
            QCOMPARE(session.uploadStatus(), std::optional<QString>(shown));
            // Said to a screen reader as it fails, with its reason, once.
            QCOMPARE(ear.announcements().size(), 1);
            QCOMPARE(ear.announcements().first().name, QStringLiteral("Save failed. ") + shown);
            QCOMPARE(column.bodyEditor()->markdown(), typed);
            QCOMPARE(standin.storedBody(note.id), QStringLiteral("First line"));

            // Another note and back: the unsaved text, tried again and marked as failed again.
            session.setSelectedNoteID(other.id);
            QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("Elsewhere"));
            session.setSelectedNoteID(note.id);
            QCOMPARE(column.bodyEditor()->markdown(), typed);
            QCOMPARE(column.titleField()->text(), QStringLiteral("Pasted"));
            QTRY_COMPARE_WITH_TIMEOUT(session.saveStatus(), QStringLiteral("Save failed"), kUnsavedNotesWaitMs);
            QTRY_COMPARE(session.uploadStatus(), std::optional<QString>(shown));
            QTRY_VERIFY(!column.hasPendingSave());
            QCOMPARE(standin.storedBody(note.id), QStringLiteral("First line"));
        }

        // A restart: a fresh editor over the stored notes shows the kept text and saves it.
        standin.acceptSaves();
        standin.endpoint.setReady(standin.backend.baseUrl(), standin.backend.token());
        standin.reloadItems();
        VaultWorkspaceSession session;
        VaultEditorColumn column(standin.values(session));
        session.setSelectedNoteID(note.id);
        QCOMPARE(column.bodyEditor()->markdown(), typed);
        QTRY_COMPARE_WITH_TIMEOUT(standin.storedBody(note.id), typed, kUnsavedNotesWaitMs);
        QTRY_COMPARE(session.saveStatus(), VaultWorkspaceSession::savedLabel());
        QCOMPARE(session.uploadStatus(), std::nullopt);
        column.unsavedDrafts().waitForFiles();
        QCOMPARE(column.unsavedDrafts().find(note.id), std::nullopt);
        QVERIFY(QDir(VaultUnsavedDrafts::standardFolder()).isEmpty());
        // Once saved, the note opens from the store again.
        session.setSelectedNoteID(other.id);
        session.setSelectedNoteID(note.id);
        QCOMPARE(column.bodyEditor()->markdown(), typed);
    }

    // Kavo killed while the user types, before any save went out: the next start shows the note as
    // it was last shown and saves it. Once a save stored the editor's text, no copy is left to
    // undo a later change made elsewhere (by the agent, say).
    void aCrashWhileTypingKeepsTheText_data()
    {
        QTest::addColumn<bool>("savedBeforeTheCrash");
        QTest::newRow("killed before the save") << false;
        QTest::newRow("killed after the save, the note changed elsewhere since") << true;
    }
    void aCrashWhileTypingKeepsTheText()
    {
        QFETCH(bool, savedBeforeTheCrash);
        UnsavedNotesStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.fileNote(QStringLiteral("Ferry"), QStringLiteral("Depart 06:00"));
        const QString typed = QStringLiteral("Depart 06:00, back at 18:00");
        {
            // The save's debounce waits on a clock that never moves unless the row saves.
            ManualClock clock;
            VaultWorkspaceSession session;
            VaultEditorColumn column(standin.values(session));
            column.setClock(clock);
            session.setSelectedNoteID(note.id);
            QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(note.id));
            typeAtTheEnd(column, QStringLiteral(", back at 18:00"));
            QTRY_VERIFY_WITH_TIMEOUT(!QDir(VaultUnsavedDrafts::standardFolder()).isEmpty(), kUnsavedNotesWaitMs);
            if (savedBeforeTheCrash) {
                clock.advance(VaultEditorColumn::kSaveDebounceMs);
                QTRY_COMPARE_WITH_TIMEOUT(standin.storedBody(note.id), typed, kUnsavedNotesWaitMs);
                QTRY_VERIFY_WITH_TIMEOUT(QDir(VaultUnsavedDrafts::standardFolder()).isEmpty(), kUnsavedNotesWaitMs);
                QVERIFY(standin.send("PATCH", QStringLiteral("captures/") + note.id,
                                     {{QStringLiteral("body"), QStringLiteral("Cancelled: storm")}})
                            .status
                        < 300);
            }
            column.unsavedDrafts().waitForFiles();
            // The crash: nothing more goes out.
            standin.endpoint.setIdle();
        }
        const QString expected = savedBeforeTheCrash ? QStringLiteral("Cancelled: storm") : typed;
        if (!savedBeforeTheCrash)
            QCOMPARE(standin.storedBody(note.id), QStringLiteral("Depart 06:00"));

        standin.endpoint.setReady(standin.backend.baseUrl(), standin.backend.token());
        standin.reloadItems();
        VaultWorkspaceSession session;
        VaultEditorColumn column(standin.values(session));
        session.setSelectedNoteID(note.id);
        QCOMPARE(column.bodyEditor()->markdown(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(standin.storedBody(note.id), expected, kUnsavedNotesWaitMs);
        QTRY_VERIFY(!column.hasPendingSave());
        column.unsavedDrafts().waitForFiles();
        QVERIFY(QDir(VaultUnsavedDrafts::standardFolder()).isEmpty());
    }

    // A note gone from the backend behind the editor's back (deleted elsewhere, a restore) keeps
    // what is typed into it: the text is stored as a new note, which the editor then goes on with.
    void aNoteGoneFromTheBackendIsSavedAsANewNote_data()
    {
        QTest::addColumn<bool>("leftBeforeTheSave");
        QTest::addColumn<bool>("listReadAgainFirst");
        QTest::newRow("saved while open") << false << false;
        QTest::newRow("left before the save") << true << false;
        // As after a restore: the vault reads its notes again before the next key.
        QTest::newRow("the list read again without it, then typed into") << false << true;
    }
    void aNoteGoneFromTheBackendIsSavedAsANewNote()
    {
        QFETCH(bool, leftBeforeTheSave);
        QFETCH(bool, listReadAgainFirst);
        UnsavedNotesStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.fileNote(QStringLiteral("Made after the backup"), QStringLiteral("Start"));
        const ProactiveInboxItem other = standin.fileNote(QStringLiteral("Other"), QStringLiteral("Elsewhere"));
        const QString typed = QStringLiteral("Start and what came after");
        QString newID;
        {
            VaultWorkspaceSession session;
            VaultEditorColumn column(standin.values(session));
            session.setSelectedNoteID(note.id);
            QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(note.id));
            QCOMPARE(standin.send("DELETE", QStringLiteral("captures/") + note.id).status, 200);
            if (listReadAgainFirst) {
                standin.items.removeIf([&note](const ProactiveInboxItem& item) { return item.id == note.id; });
                column.setValues(standin.values(session));
            }
            typeAtTheEnd(column, QStringLiteral(" and what came after"));
            if (leftBeforeTheSave)
                session.setSelectedNoteID(other.id);
            QTRY_COMPARE_WITH_TIMEOUT(session.uploadStatus(),
                                      std::optional<QString>(QStringLiteral("The note was gone; saved as a new note.")),
                                      kUnsavedNotesWaitMs);
            QCOMPARE(session.saveStatus(), VaultWorkspaceSession::savedLabel());
            QCOMPARE(standin.items.size(), 2);
            QCOMPARE(standin.items.first().id, other.id);
            newID = standin.items.last().id;
            QVERIFY(newID != note.id);
            QCOMPARE(standin.storedBody(newID), typed);
            if (leftBeforeTheSave) {
                QCOMPARE(session.selectedNoteID(), std::optional<QString>(other.id));
                session.setSelectedNoteID(newID);
            }
            QCOMPARE(session.selectedNoteID(), std::optional<QString>(newID));
            QCOMPARE(column.bodyEditor()->markdown(), typed);
            QCOMPARE(column.titleField()->text(), QStringLiteral("Made after the backup"));

            // Further typing goes to the new note.
            QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(newID));
            typeAtTheEnd(column, QStringLiteral(", and more"));
            QTRY_COMPARE_WITH_TIMEOUT(standin.storedBody(newID), typed + QStringLiteral(", and more"), kUnsavedNotesWaitMs);
            QTRY_VERIFY(!column.hasPendingSave());
            column.unsavedDrafts().waitForFiles();
            QCOMPARE(column.unsavedDrafts().find(note.id), std::nullopt);
        }

        // A restart shows the new note with the text.
        standin.reloadItems();
        VaultWorkspaceSession session;
        VaultEditorColumn column(standin.values(session));
        session.setSelectedNoteID(newID);
        QCOMPARE(column.bodyEditor()->markdown(), typed + QStringLiteral(", and more"));
        QVERIFY(QDir(VaultUnsavedDrafts::standardFolder()).isEmpty());
    }

    // A pasted text of several MB is saved whole, and a fresh editor shows it whole.
    void aFiveMegabyteNoteMakesTheRoundTrip()
    {
        UnsavedNotesStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.fileNote(QStringLiteral("Log"), QStringLiteral("Start"));
        const QString pasted = QStringLiteral("\n") + QStringLiteral("a line of a pasted log file\n").repeated(190'000).trimmed();
        QString shown;
        {
            VaultWorkspaceSession session;
            VaultEditorColumn column(standin.values(session));
            session.setSelectedNoteID(note.id);
            QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(note.id));
            typeAtTheEnd(column, pasted);
            shown = column.draftBody();
            QVERIFY(shown.size() > 5'000'000);
            QTRY_COMPARE_WITH_TIMEOUT(session.saveStatus(), QStringLiteral("Saving\u2026"), kUnsavedNotesWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(session.saveStatus(), VaultWorkspaceSession::savedLabel(), 120000);
            QCOMPARE(session.uploadStatus(), std::nullopt);
        }
        QCOMPARE(standin.storedBody(note.id), shown);
        standin.reloadItems();
        VaultWorkspaceSession session;
        VaultEditorColumn column(standin.values(session));
        session.setSelectedNoteID(note.id);
        QCOMPARE(column.bodyEditor()->markdown(), shown);
    }

    // A note left while its save is still on its way shows the new text when it is opened again
    // at once; the save then lands.
    void aNoteLeftMidSaveShowsItsTextOnComingBack()
    {
        UnsavedNotesStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.fileNote(QStringLiteral("First"), QStringLiteral("One"));
        const ProactiveInboxItem other = standin.fileNote(QStringLiteral("Second"), QStringLiteral("Two"));
        VaultWorkspaceSession session;
        VaultEditorColumn column(standin.values(session));
        session.setSelectedNoteID(note.id);
        QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(note.id));
        QCOMPARE(standin.send("POST", QStringLiteral("test/slow"),
                              {{QStringLiteral("method"), QStringLiteral("PATCH")}, {QStringLiteral("path"), QStringLiteral("captures/*")},
                               {QStringLiteral("seconds"), 2}, {QStringLiteral("times"), 1}})
                     .status,
                 200);
        typeAtTheEnd(column, QStringLiteral(" more"));
        session.setSelectedNoteID(other.id);
        QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("Two"));
        QVERIFY(column.hasPendingSave());
        session.setSelectedNoteID(note.id);
        QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("One more"));
        QTRY_COMPARE_WITH_TIMEOUT(standin.storedBody(note.id), QStringLiteral("One more"), kUnsavedNotesWaitMs);
        QTRY_VERIFY(!column.hasPendingSave());
        QTRY_COMPARE(session.saveStatus(), VaultWorkspaceSession::savedLabel());
        QCOMPARE(column.unsavedDrafts().find(note.id), std::nullopt);
        standin.send("DELETE", QStringLiteral("test/slow"));
    }

    // The quit path's flush sends a save still waiting out its debounce, without the rest of it,
    // also while the note's details load (as after a fresh start).
    void aFlushSendsTheWaitingSaveAtOnce_data()
    {
        QTest::addColumn<bool>("detailsLoaded");
        QTest::newRow("details loaded") << true;
        QTest::newRow("details still loading") << false;
    }
    void aFlushSendsTheWaitingSaveAtOnce()
    {
        QFETCH(bool, detailsLoaded);
        UnsavedNotesStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.fileNote(QStringLiteral("Garden"), QStringLiteral("Beds"));
        ManualClock clock; // never advanced: the debounce never ends by itself
        VaultWorkspaceSession session;
        VaultEditorColumn column(standin.values(session));
        column.setClock(clock);
        if (!detailsLoaded) {
            QCOMPARE(standin.send("POST", QStringLiteral("test/slow"),
                                  {{QStringLiteral("method"), QStringLiteral("GET")},
                                   {QStringLiteral("path"), QStringLiteral("captures/*")}, {QStringLiteral("seconds"), 10}})
                         .status,
                     200);
        }
        session.setSelectedNoteID(note.id);
        if (detailsLoaded)
            QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(note.id));
        typeAtTheEnd(column, QStringLiteral(" and seeds"));
        QCOMPARE(session.pendingVaultSaveAfterDetailLoad, !detailsLoaded);
        QVERIFY(column.hasPendingSave());
        QVERIFY(PendingWrites::shared().isPending());

        bool ended = false;
        bool allWritten = false;
        OwnedTask flushing;
        flushing.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<bool> all = PendingWrites::shared().flushAll(token, std::chrono::seconds(20), AppClock::system());
            allWritten = co_await token.task(std::move(all));
            ended = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended, kUnsavedNotesWaitMs);
        QVERIFY(allWritten);
        QVERIFY(!column.hasPendingSave());
        standin.send("DELETE", QStringLiteral("test/slow"));
        QCOMPARE(standin.storedBody(note.id), QStringLiteral("Beds and seeds"));
    }

    // A save that failed is tried again by itself, sooner at first and less often the longer it
    // fails, so a note goes in once the disk has room again, without another keystroke.
    void aFailedSaveIsTriedAgainWhenSpaceReturns()
    {
        UnsavedNotesStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.fileNote(QStringLiteral("Seeds"), QStringLiteral("Beans"));
        ManualClock clock;
        VaultWorkspaceSession session;
        VaultEditorColumn column(standin.values(session));
        column.setClock(clock);
        session.setSelectedNoteID(note.id);
        QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(note.id));
        QVERIFY(standin.fillTheDisk());
        typeAtTheEnd(column, QStringLiteral(" and peas"));
        clock.advance(VaultEditorColumn::kSaveDebounceMs);
        QTRY_COMPARE_WITH_TIMEOUT(session.saveStatus(), QStringLiteral("Couldn't save \u2014 retrying"), kUnsavedNotesWaitMs);
        clock.advance(VaultEditorColumn::kSaveRetryMs);
        QTRY_COMPARE_WITH_TIMEOUT(session.saveStatus(), QStringLiteral("Save failed"), kUnsavedNotesWaitMs);
        QCOMPARE(session.uploadStatus(), std::optional<QString>(QStringLiteral("Could not save note: ") + kUnsavedNotesDiskFull));
        // Tried again after its pause, and still refused: the next pause is longer.
        QVERIFY(VaultEditorColumn::saveRetryDelay(1) > VaultEditorColumn::saveRetryDelay(0));
        QVERIFY(VaultEditorColumn::saveRetryDelay(9) == VaultEditorColumn::saveRetryDelay(4));
        QCOMPARE(standin.refusedSaves(), 2);
        clock.advance(VaultEditorColumn::saveRetryDelay(0).count());
        QTRY_COMPARE_WITH_TIMEOUT(standin.refusedSaves(), 3, kUnsavedNotesWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(session.saveStatus(), QStringLiteral("Save failed"), kUnsavedNotesWaitMs);
        QCOMPARE(standin.storedBody(note.id), QStringLiteral("Beans"));

        standin.acceptSaves();
        clock.advance(VaultEditorColumn::saveRetryDelay(1).count());
        QTRY_COMPARE_WITH_TIMEOUT(standin.storedBody(note.id), QStringLiteral("Beans and peas"), kUnsavedNotesWaitMs);
        QTRY_COMPARE(session.saveStatus(), VaultWorkspaceSession::savedLabel());
        QCOMPARE(session.uploadStatus(), std::nullopt);
        QTRY_VERIFY(!column.hasPendingSave());
    }

    // A note left while the disk is full everywhere: its save and its copy's write both fail, and
    // no save of it retries any more. A quit is told of it until its copy reaches the disk.
    void aNoteLeftOnAFullDiskIsNamedUntilItsCopyIsWritten()
    {
        UnsavedNotesStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem seeds = standin.fileNote(QStringLiteral("Seeds"), QStringLiteral("Beans"));
        const ProactiveInboxItem other = standin.fileNote(QStringLiteral("Tools"), QStringLiteral("Spade"));
        ManualClock clock;
        VaultWorkspaceSession session;
        VaultEditorColumn column(standin.values(session));
        column.setClock(clock);
        session.setSelectedNoteID(seeds.id);
        QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(seeds.id));
        QVERIFY(standin.fillTheDisk());
        // Nor can Kavo write its own copies: a file stands where their folder goes.
        const QString copies = VaultUnsavedDrafts::standardFolder();
        QVERIFY(QDir(copies).removeRecursively());
        QVERIFY(QDir().mkpath(QFileInfo(copies).absolutePath()));
        QFile blocker(copies);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        typeAtTheEnd(column, QStringLiteral(" and peas"));
        session.setSelectedNoteID(other.id);
        QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(other.id));
        QTRY_VERIFY_WITH_TIMEOUT(column.hasFailedSave(), kUnsavedNotesWaitMs);
        QCOMPARE(column.failedSaveNames(), QStringList{QStringLiteral("the note “Seeds”")});
        QCOMPARE(standin.storedBody(seeds.id), QStringLiteral("Beans"));

        // Room again: the copy written at the quit's next try holds the edit, and nothing is lost.
        QVERIFY(QFile::remove(copies));
        PendingWrites::shared().retryFailed();
        QTRY_VERIFY_WITH_TIMEOUT(!column.hasFailedSave() && !column.hasPendingSave(), kUnsavedNotesWaitMs);
        VaultUnsavedDrafts reread;
        const std::optional<VaultUnsavedDraft> kept = reread.find(seeds.id);
        QVERIFY(kept);
        QCOMPARE(kept->body, QStringLiteral("Beans and peas"));
        standin.acceptSaves();
        QVERIFY(QDir(copies).removeRecursively());
    }

    // New Note on a full disk: the note opens all the same, what is typed into it is kept as in
    // a note whose save failed, and it is stored by itself once the disk has room again. The save
    // state is the new note's, never the "Saved" of the note shown before.
    void aNewNoteOnAFullDiskKeepsItsText()
    {
        UnsavedNotesStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem before = standin.fileNote(QStringLiteral("Seeds"), QStringLiteral("Beans"));
        ManualClock clock;
        VaultWorkspaceSession session;
        VaultEditorColumn column(standin.values(session));
        column.setClock(clock);
        VaultNavigatorColumn navigator(standin.values<VaultNavigatorColumn::Values>(session));
        session.setSelectedNoteID(before.id);
        QTRY_COMPARE(session.vaultNoteDetailLoadedForNoteID, std::optional<QString>(before.id));
        QCOMPARE(session.saveStatus(), VaultWorkspaceSession::savedLabel());
        QVERIFY(standin.fillTheDisk());

        navigator.createNewNote();
        QTRY_VERIFY_WITH_TIMEOUT(session.selectedNoteID() && isVaultLocalNoteID(*session.selectedNoteID()), kUnsavedNotesWaitMs);
        QCOMPARE(session.uploadStatus(), std::optional<QString>(QStringLiteral("Could not create note: ") + kUnsavedNotesDiskFull));
        // Opening a note says "Saved" and its save says "Saving…" a turn later, as for any note.
        QTRY_VERIFY(session.saveStatus() != VaultWorkspaceSession::savedLabel());
        QCOMPARE(column.titleField()->text(), QStringLiteral("Untitled"));
        QCOMPARE(column.bodyEditor()->markdown(), QString());
        column.titleField()->selectAll();
        QTest::keyClicks(column.titleField(), QStringLiteral("Shopping"));
        typeAtTheEnd(column, QStringLiteral("Eggs and flour"));
        clock.advance(VaultEditorColumn::kSaveDebounceMs);
        QTRY_COMPARE_WITH_TIMEOUT(session.saveStatus(), QStringLiteral("Save failed"), kUnsavedNotesWaitMs);
        QCOMPARE(session.uploadStatus(), std::optional<QString>(QStringLiteral("Could not save note: ") + kUnsavedNotesDiskFull));
        QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("Eggs and flour"));
        QCOMPARE(column.titleField()->text(), QStringLiteral("Shopping"));
        QCOMPARE(standin.notesWithBody(QStringLiteral("Eggs and flour")), 0);
        QVERIFY(column.hasFailedSave());
        QCOMPARE(column.failedSaveNames(), QStringList{QStringLiteral("the note “Shopping”")});

        // Room again: no keystroke, the pause ends and the note is stored, then edited as any other.
        standin.acceptSaves();
        clock.advance(VaultEditorColumn::saveRetryDelay(0).count());
        QTRY_COMPARE_WITH_TIMEOUT(standin.notesWithBody(QStringLiteral("Eggs and flour")), 1, kUnsavedNotesWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(session.selectedNoteID() && !isVaultLocalNoteID(*session.selectedNoteID()), kUnsavedNotesWaitMs);
        const QString stored = *session.selectedNoteID();
        QCOMPARE(standin.storedBody(stored), QStringLiteral("Eggs and flour"));
        QCOMPARE(standin.send("GET", QStringLiteral("captures/") + stored).body.value(QStringLiteral("capture")).toObject()
                     .value(QStringLiteral("title")).toString(),
                 QStringLiteral("Shopping"));
        QCOMPARE(session.uploadStatus(), std::optional<QString>(QStringLiteral("New note created")));
        QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("Eggs and flour"));
        QVERIFY(!column.hasFailedSave());
        for (const ProactiveInboxItem& item : standin.items)
            QVERIFY(!isVaultLocalNoteID(item.id));
    }

    // The kept drafts' file form reads back as written; anything else is not taken for a draft.
    void draftsReadBackFromDisk_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("readable");
        QTest::newRow("written") << VaultUnsavedDrafts::encode({QStringLiteral("T"), QStringLiteral("B\n\u00e9"), {QStringLiteral("x")}})
                                 << true;
        QTest::newRow("not JSON") << QByteArray("{no") << false;
        QTest::newRow("body missing") << QByteArray(R"({"title":"T","tags":[]})") << false;
        QTest::newRow("tag not text") << QByteArray(R"({"title":"T","body":"B","tags":[1]})") << false;
    }
    void draftsReadBackFromDisk()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, readable);
        const std::optional<VaultUnsavedDraft> draft = VaultUnsavedDrafts::decode(data);
        QCOMPARE(draft.has_value(), readable);
        if (readable)
            QCOMPARE(*draft, (VaultUnsavedDraft{QStringLiteral("T"), QStringLiteral("B\n\u00e9"), {QStringLiteral("x")}}));
    }
};

KAVO_TEST(TestVaultUnsavedNotes)
#include "TestVaultUnsavedNotes.moc"
