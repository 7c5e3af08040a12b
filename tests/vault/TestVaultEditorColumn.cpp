#include "app/BackendTestHttp.h"
#include "design/TailElidedLineEdit.h"
#include "design/ThemeLookup.h"
#include "vault/VaultEditorColumn.h"

#include "activity/CaptureProject.h"
#include "activity/InboxRowParsers.h"
#include "design/KavoLayout.h"
#include "design/ModernCanvasLayout.h"
#include "design/KavoTheme.h"
#include "design/KavoSurfaceModifier.h"
#include "design/WorkspaceCardChrome.h"
#include "platform/AppClock.h"
#include "support/FloatingPaneCanvas.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "support/VaultStandinNotes.h"
#include "vault/VaultAttachmentArea.h"
#include "vault/VaultRichNoteTextView.h"
#include "vault/VaultEditorFindBar.h"
#include "vault/VaultEditorToolbar.h"
#include "vault/VaultReaderTypographyControls.h"
#include "vault/VaultWikilinks.h"
#include "vault/VaultWorkspaceSession.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFrame>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextCursor>
#include <QUuid>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The stand-in, an endpoint naming it, a session and the note list the column edits.
struct VaultEditorStandin : VaultStandinNotes
{
    VaultWorkspaceSession session;
    int listWrites = 0;

    // A filed note with this title and body, as the list holds it.
    ProactiveInboxItem createNote(const QString& title, const QString& body)
    {
        QJsonObject metadata{{QStringLiteral("triage_state"), QStringLiteral("filed")},
                             {QStringLiteral("allow_duplicate"), true}};
        const BackendTestSupport::HttpResult created =
            send("POST", QStringLiteral("captures"),
                 {{QStringLiteral("text"), body}, {QStringLiteral("source"), QStringLiteral("vault")},
                  {QStringLiteral("thread_id"), QString()}, {QStringLiteral("metadata"), metadata},
                  {QStringLiteral("tags"), QJsonArray{QStringLiteral("garden")}}, {QStringLiteral("section"), QString()}});
        const QString id = created.body.value(QStringLiteral("capture")).toObject().value(QStringLiteral("id")).toString();
        const BackendTestSupport::HttpResult patched =
            send("PATCH", QStringLiteral("captures/") + id, {{QStringLiteral("title"), title}});
        ProactiveInboxItem note = parseCaptureRow(patched.body.value(QStringLiteral("capture")).toObject()).value();
        items.append(note);
        return note;
    }

    QJsonObject storedCapture(const QString& id) const
    {
        return send("GET", QStringLiteral("captures/") + id).body.value(QStringLiteral("capture")).toObject();
    }

    VaultEditorColumn::Values values()
    {
        VaultEditorColumn::Values v;
        v.session = &session;
        v.items = {[this] { return items; },
                   [this](const QList<ProactiveInboxItem>& value) {
                       ++listWrites;
                       items = value;
                   }};
        v.backend = &endpoint;
        return v;
    }
};

void typeInBody(VaultEditorColumn& column, const QString& text)
{
    QTextCursor cursor = column.bodyEditor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    column.bodyEditor()->setTextCursor(cursor);
    column.bodyEditor()->textCursor().insertText(text);
}

bool detailLoaded(const VaultWorkspaceSession& session, const QString& id)
{
    return session.vaultNoteDetailLoadedForNoteID == id;
}

// Shows `column` at `size` with the note `id` chosen, once its text has loaded.
bool showColumnOnNote(VaultEditorColumn& column, VaultEditorStandin& standin, const QString& id, QSize size)
{
    column.resize(size);
    column.show();
    if (!QTest::qWaitForWindowExposed(&column))
        return false;
    standin.session.setSelectedNoteID(id);
    return QTest::qWaitFor([&] { return detailLoaded(standin.session, id); }, 5000);
}

} // namespace

class TestVaultEditorColumn : public QObject
{
    Q_OBJECT

    // A note "Beds" whose body reads "roses".
    static ProactiveInboxItem bedsNote()
    {
        ProactiveInboxItem note;
        note.id = QStringLiteral("beds");
        note.itemType = QStringLiteral("capture");
        note.content = QStringLiteral("Beds");
        note.body = QStringLiteral("roses");
        return note;
    }
    // The note opened in the column, shown and active.
    static bool showOpen(VaultEditorColumn& column, VaultEditorStandin& standin, const QString& noteID)
    {
        standin.session.setSelectedNoteID(noteID);
        column.resize(640, 480);
        column.show();
        return QTest::qWaitForWindowActive(&column);
    }
private slots:
    // One line holds the title: typed wider than the field, it reads whole as the field's tooltip,
    // and a screen reader reads all of it.
    void aLongTitleReadsWholeAsItsTooltip_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << QStringLiteral("Plan") << false;
        QTest::newRow("wider than the field") << QStringLiteral("Summary of the quarterly numbers for the board meeting") << true;
    }
    void aLongTitleReadsWholeAsItsTooltip()
    {
        QFETCH(QString, typed);
        QFETCH(bool, cut);
        VaultEditorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Scratch"), QStringLiteral("x"));
        VaultEditorColumn column(standin.values());
        QVERIFY(showColumnOnNote(column, standin, note.id, QSize(420, 500)));
        QLineEdit* title = column.titleField();
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, typed);
        auto* shown = qobject_cast<TailElidedLineEdit*>(title);
        QVERIFY(shown);
        QCOMPARE(shown->isTextWiderThanField(), cut);
        QToolTip::hideText();
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), title->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(title, &hover);
        if (cut)
            QTRY_COMPARE(QToolTip::text(), typed);
        else
            QVERIFY(QToolTip::text().isEmpty());
        QToolTip::hideText();
        QCOMPARE(QAccessible::queryAccessibleInterface(title)->text(QAccessible::Value), typed);
        // Left, the field shows its start, cut at the end with "…" rather than mid-letter.
        QCOMPARE(shown->shownText(), typed);
        column.bodyEditor()->setFocus();
        QTRY_VERIFY(!title->hasFocus());
        QCOMPARE(shown->shownText().endsWith(QChar(0x2026)), cut);
        QCOMPARE(shown->shownText().chopped(cut ? 1 : 0), typed.left(shown->shownText().size() - (cut ? 1 : 0)));
        QCOMPARE(title->text(), typed);
    }

    // The new place is selected while the menu's action still runs, which rebuilds the toolbar
    // under it: each place the note can go to is selected after the move.
    void movingFromTheToolbarSelectsTheNewPlace_data()
    {
        QTest::addColumn<bool>("filed");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("selectedProject");
        QTest::newRow("into a project") << false << "Home" << "p-home";
        QTest::newRow("back to all notes") << true << "All Notes" << "";
    }
    void movingFromTheToolbarSelectsTheNewPlace()
    {
        QFETCH(bool, filed);
        QFETCH(QString, place);
        QFETCH(QString, selectedProject);
        VaultEditorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        ProactiveInboxItem note = standin.createNote(QStringLiteral("Garden"), QStringLiteral("Beds"));
        if (filed) {
            note.projectID = QStringLiteral("p-work");
            standin.items.last() = note;
            standin.session.setSelectedProjectID(note.projectID);
        }
        VaultEditorColumn::Values values = standin.values();
        values.projects = {CaptureProject{QStringLiteral("p-home"), QStringLiteral("Home")},
                           CaptureProject{QStringLiteral("p-work"), QStringLiteral("Work")}};
        QStringList calls;
        values.onMove = [&calls](const ProactiveInboxItem& moved, const CaptureProject& project, const QString&) {
            calls << moved.id + QStringLiteral(" to ") + project.id;
        };
        values.onUnfile = [&calls](const ProactiveInboxItem& moved) { calls << moved.id + QStringLiteral(" unfiled"); };
        VaultEditorColumn column(values);
        standin.session.setSelectedNoteID(note.id);
        QMenu* menu = column.toolbar()->moveButton()->menu();
        emit menu->aboutToShow();
        QAction* target = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == place)
                target = action;
        }
        QVERIFY(target);
        target->trigger();
        QCOMPARE(calls, QStringList{note.id + (filed ? QStringLiteral(" unfiled") : QStringLiteral(" to p-home"))});
        QCOMPARE(standin.session.selectedProjectID(), selectedProject);
        QCOMPARE(standin.session.selectedVaultFolderPath(), QString());
    }

    // A heading chosen on an empty note's empty line marks that line: what is typed next is the heading.
    void aHeadingOnAnEmptyNoteMarksTheTypedLine()
    {
        VaultEditorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Scratch"), QStringLiteral("x"));
        VaultEditorColumn column(standin.values());
        QVERIFY(showColumnOnNote(column, standin, note.id, QSize(700, 500)));
        column.bodyEditor()->setFocus();
        column.bodyEditor()->selectAll();
        QTest::keyClick(column.bodyEditor(), Qt::Key_Backspace);
        QCOMPARE(column.bodyEditor()->markdown(), QString());
        QMenu* headings = column.toolbar()->headingMenuButton()->menu();
        emit headings->aboutToShow();
        headings->actions().at(0)->trigger();
        QTest::keyClicks(column.bodyEditor(), QStringLiteral("Heading test"));
        QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("# Heading test"));
    }

    // A key changes the editor's text where it lies: the drafts and the find read it from there
    // instead of keeping a copy of their own, which would cost the next key a copy of the whole
    // note. What was typed is still the draft the save sends and the text the find searches.
    void typingLeavesTheNoteWhereItLies()
    {
        VaultEditorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const QString body = QStringLiteral("a line of the garden plan\n").repeated(400).trimmed();
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Garden"), body);
        VaultEditorColumn column(standin.values());
        QVERIFY(showColumnOnNote(column, standin, note.id, QSize(700, 500)));
        // The first keys leave the text the note list shares and give it room to grow.
        typeInBody(column, QStringLiteral(" t"));
        QCoreApplication::processEvents();
        typeInBody(column, QStringLiteral("u"));
        QCoreApplication::processEvents();
        const QChar* typedInto = column.bodyEditor()->markdown().constData();
        for (const QString& key : {QStringLiteral("l"), QStringLiteral("i"), QStringLiteral("p")}) {
            typeInBody(column, key);
            QCoreApplication::processEvents();
            QCOMPARE(column.bodyEditor()->markdown().constData(), typedInto);
        }
        QCOMPARE(column.draftBody(), body + QStringLiteral(" tulip"));
        standin.session.setVaultFindPresentToken(QUuid::createUuid());
        auto* find = column.findChild<VaultEditorFindBar*>();
        QVERIFY(find);
        QTRY_VERIFY(find->isVisible());
        QTest::keyClicks(find->field(), QStringLiteral("tulip"));
        QCOMPARE(find->countLabel()->text(), QStringLiteral("1 of 1"));
        QTRY_COMPARE(standin.storedCapture(note.id).value(QStringLiteral("body")).toString(), body + QStringLiteral(" tulip"));
    }

    void editsAreSavedOnceAfterTheDebounce()
    {
        VaultEditorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Garden"), QStringLiteral("Beds"));
        ManualClock clock;
        VaultEditorColumn column(standin.values());
        column.setClock(clock);
        standin.session.setSelectedNoteID(note.id);
        QCOMPARE(column.titleField()->text(), QStringLiteral("Garden"));
        QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("Beds"));
        QCOMPARE(column.draftTags(), QStringLiteral("garden"));
        QTRY_VERIFY(detailLoaded(standin.session, note.id));
        QCOMPARE(standin.listWrites, 0);

        typeInBody(column, QStringLiteral(" and"));
        QTRY_COMPARE(clock.msUntilNext(), std::optional<qint64>(650));
        clock.advance(300);
        typeInBody(column, QStringLiteral(" seeds"));
        QTRY_COMPARE(standin.session.saveStatus(), QStringLiteral("Saving\u2026"));
        // The debounce starts again at the last edit.
        QTRY_COMPARE(clock.msUntilNext(), std::optional<qint64>(650));
        clock.advance(649);
        // Still within 0.65 s of the last edit: nothing went out.
        QCOMPARE(standin.storedCapture(note.id).value(QStringLiteral("body")).toString(), QStringLiteral("Beds"));
        QCOMPARE(standin.listWrites, 0);
        clock.advance(1);
        QTRY_COMPARE(standin.session.saveStatus(), VaultWorkspaceSession::savedLabel());
        QCOMPARE(standin.listWrites, 1);
        QCOMPARE(standin.items.first().body, QStringLiteral("Beds and seeds"));
        const QJsonObject stored = standin.storedCapture(note.id);
        QCOMPARE(stored.value(QStringLiteral("body")).toString(), QStringLiteral("Beds and seeds"));
        QCOMPARE(stored.value(QStringLiteral("tags")).toArray(), QJsonArray{QStringLiteral("garden")});

        // A title edit goes out the same way; nothing changed sends nothing.
        column.titleField()->setFocus();
        // The column is not shown, so no focus event takes the cursor to the title's end.
        QTest::keyClick(column.titleField(), Qt::Key_End);
        QTest::keyClicks(column.titleField(), QStringLiteral(" plan"));
        clock.advance(650);
        QTRY_COMPARE(standin.storedCapture(note.id).value(QStringLiteral("title")).toString(),
                     QStringLiteral("Garden plan"));
        QTRY_COMPARE(standin.listWrites, 2);
        column.scheduleSave(standin.items.first());
        QTRY_COMPARE(standin.session.saveStatus(), QStringLiteral("Saving\u2026"));
        clock.advance(650);
        QTRY_COMPARE(standin.session.saveStatus(), VaultWorkspaceSession::savedLabel());
        QCOMPARE(standin.listWrites, 2);

        // A new column over the stored note (a restart) shows what was saved.
        standin.items = {parseCaptureRow(standin.storedCapture(note.id)).value()};
        VaultEditorColumn reopened(standin.values());
        QCOMPARE(reopened.bodyEditor()->markdown(), QStringLiteral("Beds and seeds"));
        QCOMPARE(reopened.titleField()->text(), QStringLiteral("Garden plan"));
    }

    void switchingNotesMidEditSavesTheOldNote()
    {
        VaultEditorStandin standin;
        QVERIFY(standin.start());
        const ProactiveInboxItem first = standin.createNote(QStringLiteral("First"), QStringLiteral("One"));
        const ProactiveInboxItem second = standin.createNote(QStringLiteral("Second"), QStringLiteral("Two"));
        VaultEditorColumn column(standin.values());
        standin.session.setSelectedNoteID(first.id);
        // Edited while its details still load, then left at once.
        typeInBody(column, QStringLiteral(" more"));
        QVERIFY(standin.session.pendingVaultSaveAfterDetailLoad || standin.session.saveTask().isRunning());
        standin.session.setSelectedNoteID(second.id);
        QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("Two"));
        QCOMPARE(column.lastEditorLoadKey(), second.id + QStringLiteral("|active"));
        QTRY_COMPARE(standin.storedCapture(first.id).value(QStringLiteral("body")).toString(), QStringLiteral("One more"));
        QTRY_COMPARE(standin.items.first().body, QStringLiteral("One more"));
        QCOMPARE(standin.storedCapture(second.id).value(QStringLiteral("body")).toString(), QStringLiteral("Two"));

        // Back on the first note, the drafts come afresh from the list.
        standin.session.setSelectedNoteID(first.id);
        QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("One more"));
    }

    void failedDetailLoadOffersRetry()
    {
        VaultEditorStandin standin;
        QVERIFY(standin.start());
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Loaded later"), QStringLiteral("Body"));
        standin.endpoint.setIdle();
        VaultEditorColumn column(standin.values());
        column.resize(600, 500);
        column.show();
        standin.session.setSelectedNoteID(note.id);
        QTRY_COMPARE(standin.session.vaultNoteDetailLoadFailedForNoteID, std::optional<QString>(note.id));
        QCOMPARE(standin.session.uploadStatus(), std::optional<QString>(QStringLiteral("Backend unavailable")));
        QVERIFY(column.retryButton()->isVisible());
        QVERIFY(column.detailBannerLabel()->text().startsWith(QStringLiteral("Couldn\u2019t load attachments")));

        // An edit while the load failed is saved without touching the attachments.
        standin.endpoint.setReady(standin.backend.baseUrl(), standin.backend.token());
        typeInBody(column, QStringLiteral("!"));
        QTRY_COMPARE(standin.storedCapture(note.id).value(QStringLiteral("body")).toString(), QStringLiteral("Body!"));

        QTest::mouseClick(column.retryButton(), Qt::LeftButton);
        QTRY_VERIFY(detailLoaded(standin.session, note.id));
        QVERIFY(!column.retryButton()->isVisible());
        QCOMPARE(standin.session.uploadStatus(), std::nullopt);

        // An unknown note fails with the load failure text.
        ProactiveInboxItem missing = note;
        missing.id = QStringLiteral("cap_missing");
        standin.items.append(missing);
        standin.session.setSelectedNoteID(missing.id);
        QTRY_COMPARE(standin.session.uploadStatus(), std::optional<QString>(QStringLiteral("Could not load note details")));
    }

    void externalEditReplacesAnUntouchedDraft()
    {
        VaultEditorStandin standin;
        QVERIFY(standin.start());
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Shared"), QStringLiteral("Old text"));
        standin.send("PATCH", QStringLiteral("captures/") + note.id, {{QStringLiteral("body"), QStringLiteral("New text\n")}});
        VaultEditorColumn column(standin.values());
        standin.session.setSelectedNoteID(note.id);
        QTRY_COMPARE(column.bodyEditor()->markdown(), QStringLiteral("New text"));
        QCOMPARE(standin.session.uploadStatus(), std::optional<QString>(QStringLiteral("Reloaded external note update")));
        QCOMPARE(standin.session.saveStatus(), VaultWorkspaceSession::savedLabel());
    }

    void choosesTheNoteToShow()
    {
        VaultEditorStandin standin;
        ProactiveInboxItem a;
        a.id = QStringLiteral("a");
        a.itemType = QStringLiteral("capture");
        a.content = QStringLiteral("Zebra");
        a.projectID = QStringLiteral("p1");
        ProactiveInboxItem b = a;
        b.id = QStringLiteral("b");
        b.content = QStringLiteral("Apple");
        ProactiveInboxItem other = a;
        other.id = QStringLiteral("c");
        other.projectID = QStringLiteral("p2");
        ProactiveInboxItem deleted = a;
        deleted.id = QStringLiteral("d");
        deleted.content = QStringLiteral("Gone");
        standin.items = {a, b, other};
        VaultEditorColumn::Values values = standin.values();
        values.deletedItems = {deleted};
        VaultEditorColumn column(values);
        QCOMPARE(column.noteArea()->currentWidget(), column.noteEditorPage());
        QCOMPARE(column.selectedNote()->id, QStringLiteral("a"));
        standin.session.setSelectedProjectID(QStringLiteral("p1"));
        standin.session.setVaultNoteSortMode(VaultNoteSortMode::nameAscending);
        QCOMPARE(column.selectedNote()->id, QStringLiteral("b"));
        QCOMPARE(column.titleField()->text(), QStringLiteral("Apple"));
        QCOMPARE(standin.session.selectedNoteID(), std::nullopt);
        // A selected note of another project still shows.
        standin.session.setSelectedNoteID(QStringLiteral("c"));
        QCOMPARE(column.effectiveNoteID(), std::optional<QString>(QStringLiteral("c")));
        standin.session.setSelectedNoteID(std::nullopt);
        standin.session.setSearchText(QStringLiteral("zz"));
        QCOMPARE(column.noteArea()->currentWidget(), column.emptyStateLabel());
        QVERIFY(column.editingDisabled());
        standin.session.setShowingRecentlyDeleted(true);
        QCOMPARE(column.noteArea()->currentWidget(), column.deletedNotePage());
        QCOMPARE(column.lastEditorLoadKey(), std::optional<QString>(QStringLiteral("d|deleted")));
        QCOMPARE(column.draftBody(), QString());
        QVERIFY(column.editingDisabled());
    }

    // Where the window is too narrow for the chat pane beside the editor, the pane floats over
    // the editor's right part: an empty vault's "Select a note" stays readable beside it.
    void emptyStateKeepsClearOfAFloatingPane()
    {
        VaultEditorStandin standin;
        auto* column = new VaultEditorColumn(standin.values());
        // A workspace chat, as the vault's pane is.
        FloatingPaneCanvas canvas(column);
        QVERIFY(canvas.showFloating());
        QCOMPARE(column->noteArea()->currentWidget(), column->emptyStateLabel());
        QLabel* empty = column->emptyStateLabel();
        QVERIFY(empty->text().startsWith(QStringLiteral("Select a note")));
        QWidget* pane = canvas.pane();
        QTRY_VERIFY(empty->isVisible() && pane->isVisible());
        const auto textArea = [&] {
            const QRect inside = empty->contentsRect();
            return QRect(empty->mapTo(&canvas, inside.topLeft()), inside.size());
        };
        QTRY_VERIFY2(textArea().right() < pane->geometry().left(),
                     qPrintable(QStringLiteral("text to x %1, pane from x %2")
                                    .arg(textArea().right())
                                    .arg(pane->geometry().left())));
        QVERIFY(textArea().width() > 0);
        // Docked beside the editor, the pane leaves the whole column to it again.
        canvas.resize(1800, 700);
        QTRY_VERIFY(canvas.currentMetrics().docked);
        QTRY_COMPARE(empty->contentsRect(), empty->rect());
    }

    // The note's footer under the same floating pane: its counts and project stay beside it.
    void footerKeepsClearOfAFloatingPane()
    {
        VaultEditorStandin standin;
        ProactiveInboxItem note;
        note.id = QStringLiteral("walk");
        note.itemType = QStringLiteral("capture");
        note.content = QStringLiteral("Walk note title");
        note.body = QStringLiteral("Some body text for the walk.");
        standin.items = {note};
        auto* column = new VaultEditorColumn(standin.values());
        standin.session.setSelectedNoteID(note.id);
        FloatingPaneCanvas canvas(column);
        QVERIFY(canvas.showFloating());
        QWidget* pane = canvas.pane();
        QLabel* stats = column->attachmentArea()->statsLabel();
        QTRY_VERIFY(stats->isVisible() && pane->isVisible());
        column->attachmentArea()->flushStats();
        QCOMPARE(stats->text(), QStringLiteral("6 words \u00b7 28 chars"));
        const auto shown = [&] { return QRect(stats->mapTo(&canvas, QPoint(0, 0)), stats->size()); };
        QTRY_VERIFY2(shown().right() < pane->geometry().left()
                         && stats->width() >= stats->fontMetrics().horizontalAdvance(stats->text()),
                     qPrintable(QStringLiteral("counts %1 wide to x %2, pane from x %3")
                                    .arg(stats->width())
                                    .arg(shown().right())
                                    .arg(pane->geometry().left())));
        // Docked beside the editor, the footer takes the whole column again.
        canvas.resize(1800, 700);
        QTRY_VERIFY(canvas.currentMetrics().docked);
        QWidget* footer = stats->parentWidget();
        QTRY_COMPARE(footer->layout()->contentsMargins().right(), footer->layout()->contentsMargins().left());
    }

    // A window of 960 × 540 (1920 × 1080 at scale 2): the chat pane floats over most of the
    // editor. The note's title, text and footer keep clear of it, readable in the part left free,
    // and the column asks the window for no more room than without the pane.
    void noteEditorKeepsClearOfAFloatingPane()
    {
        VaultEditorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Tomato notes"), QStringLiteral("Water every morning."));
        auto* column = new VaultEditorColumn(standin.values());
        standin.session.setSelectedNoteID(note.id);
        FloatingPaneCanvas canvas(column, QSize(960, 540));
        QVERIFY(canvas.showFloating());
        QWidget* pane = canvas.pane();
        VaultAttachmentArea* footer = column->attachmentArea();
        QLabel* hint = footer->hintLabel();
        QLabel* stats = footer->statsLabel();
        QTRY_VERIFY(stats->isVisible() && pane->isVisible() && !column->detailBannerLabel()->isVisible());
        footer->flushStats();
        QCOMPARE(stats->text(), QStringLiteral("3 words \u00b7 20 chars"));
        const auto right = [&](const QWidget* w) { return w->mapTo(&canvas, QPoint(w->width(), 0)).x(); };
        const QList<const QWidget*> parts{column->titleField(), column->bodyEditor(), hint, stats};
        const auto clear = [&] {
            for (const QWidget* part : parts) {
                if (part->width() <= 0 || right(part) > pane->geometry().left())
                    return false;
            }
            return true;
        };
        const auto describe = [&] {
            QStringList out;
            for (const QWidget* part : parts)
                out << QStringLiteral("%1 %2 × %3 to x %4")
                           .arg(QString::fromLatin1(part->metaObject()->className()))
                           .arg(part->width())
                           .arg(part->height())
                           .arg(right(part));
            return out.join(QStringLiteral("; ")) + QStringLiteral("; pane from x %1").arg(pane->geometry().left());
        };
        // The hint wraps onto a few lines, not a word a line, and the counts read whole.
        const auto readable = [&] {
            return hint->height() <= 4 * hint->fontMetrics().lineSpacing()
                   && stats->width() >= stats->fontMetrics().horizontalAdvance(stats->text());
        };
        QTRY_VERIFY2(clear() && readable(), qPrintable(describe()));
        // The view switches and the format buttons read whole in the part left free: they wrap
        // rather than shrink, and the switch's label ends after a whole word.
        VaultEditorToolbar* toolbar = column->toolbar();
        QList<const QWidget*> controls{toolbar->sourceSwitch(), toolbar->typographyControls(), toolbar->headingMenuButton()};
        for (const MarkdownFormatAction::Kind kind : {MarkdownFormatAction::Kind::bold, MarkdownFormatAction::Kind::bulletList,
                                                      MarkdownFormatAction::Kind::taskToggleChecked})
            controls.append(toolbar->formatButton(kind));
        const auto whole = [&] {
            for (const QWidget* control : controls) {
                if (control->width() < control->minimumSizeHint().width() || right(control) > pane->geometry().left())
                    return false;
            }
            return true;
        };
        const auto describeControls = [&] {
            QStringList out;
            for (const QWidget* control : controls)
                out << QStringLiteral("%1 %2 of %3 to x %4")
                           .arg(control->accessibleName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                                    : control->accessibleName())
                           .arg(control->width())
                           .arg(control->minimumSizeHint().width())
                           .arg(right(control));
            return out.join(QStringLiteral("; ")) + QStringLiteral("; pane from x %1").arg(pane->geometry().left());
        };
        QTRY_VERIFY2(whole() && clear(), qPrintable(describeControls() + QStringLiteral(" / ") + describe()));
        const QString label = toolbar->sourceSwitch()->text();
        QVERIFY2(label == QStringLiteral("Show markdown source") || QStringLiteral("Show markdown source").startsWith(label.chopped(1) + u' '),
                 qPrintable(label));
        QCOMPARE(toolbar->sourceSwitch()->accessibleName(), QStringLiteral("Show markdown source"));
        const int floatingMinimum = column->minimumSizeHint().width();
        // Docked beside the editor, the pane leaves the whole column to it again.
        canvas.resize(1800, 700);
        QTRY_VERIFY(canvas.currentMetrics().docked);
        QTRY_COMPARE(right(column->noteEditorPage()), right(column));
        QVERIFY(!footer->hintStacked());
        QCOMPARE(column->minimumSizeHint().width(), floatingMinimum);
    }

    void returnInTheTitleGoesOnToTheBody()
    {
        VaultEditorStandin standin;
        standin.items = {bedsNote()};
        VaultEditorColumn column(standin.values());
        QVERIFY(showOpen(column, standin, QStringLiteral("beds")));
        column.titleField()->setFocus();
        QTRY_VERIFY(column.titleField()->hasFocus());
        QTest::keyClick(column.titleField(), Qt::Key_End);
        QTest::keyClicks(column.titleField(), QStringLiteral(" plan"));
        QTest::keyClick(column.titleField(), Qt::Key_Return);
        QTRY_VERIFY(column.bodyEditor()->hasFocus());
        QTest::keyClicks(column.bodyEditor(), QStringLiteral("Red "));
        QCOMPARE(column.titleField()->text(), QStringLiteral("Beds plan"));
        QCOMPARE(column.bodyEditor()->markdown(), QStringLiteral("Red roses"));
    }

    // A note opened from its row with Return takes the keys in its text, where typing goes on.
    void aNoteOpenedByKeysTakesThemInItsText()
    {
        VaultEditorStandin standin;
        standin.items = {bedsNote()};
        VaultEditorColumn column(standin.values());
        QVERIFY(showOpen(column, standin, QStringLiteral("beds")));
        column.titleField()->setFocus();
        QTRY_VERIFY(column.titleField()->hasFocus());
        column.takeKeys();
        QTRY_VERIFY(column.bodyEditor()->hasFocus());
    }

    // A note made with New Note takes the keys in its title, "Untitled" selected, once it shows;
    // a note chosen otherwise leaves the focus where it was.
    void aNewNoteIsNamedFirst_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::newRow("new note") << true;
        QTest::newRow("chosen note") << false;
    }
    void aNewNoteIsNamedFirst()
    {
        QFETCH(bool, isNew);
        VaultEditorStandin standin;
        ProactiveInboxItem note;
        note.id = QStringLiteral("fresh");
        note.itemType = QStringLiteral("capture");
        note.content = QStringLiteral("Untitled");
        note.body = QStringLiteral("Untitled");
        VaultEditorColumn column(standin.values());
        column.resize(640, 480);
        column.show();
        QVERIFY(QTest::qWaitForWindowActive(&column));
        if (isNew)
            standin.session.newNoteAwaitingTitle = note.id;
        // Selected before the list holds it, as a note just made is.
        standin.session.setSelectedNoteID(note.id);
        QVERIFY(!column.titleField()->hasFocus());
        // The workspace's reload brings it, as the window hands the column its new list.
        standin.items = {note};
        column.setValues(standin.values());
        QTRY_COMPARE(column.titleField()->hasFocus(), isNew);
        if (isNew) {
            QCOMPARE(column.titleField()->selectedText(), QStringLiteral("Untitled"));
            QTest::keyClicks(column.titleField(), QStringLiteral("Seeds"));
            QCOMPARE(column.titleField()->text(), QStringLiteral("Seeds"));
            QVERIFY(!standin.session.newNoteAwaitingTitle);
        }
    }

    // The footer counts the notes whose links open this one: renamed, the old links say "No note
    // named … yet", and so does the count; named back, they reach it again.
    void backlinksCountTheLinksThatReachTheNote()
    {
        VaultEditorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem roses = standin.createNote(QStringLiteral("Roses"), QStringLiteral("Red ones"));
        for (const QString& title : {QStringLiteral("May"), QStringLiteral("June"), QStringLiteral("July")})
            standin.createNote(title, QStringLiteral("Cut the [[Roses]] back."));
        ManualClock clock;
        VaultEditorColumn column(standin.values());
        column.setClock(clock);
        standin.session.setSelectedNoteID(roses.id);
        QTRY_VERIFY(detailLoaded(standin.session, roses.id));
        QLabel* count = column.attachmentArea()->backlinksLabel();
        QTRY_COMPARE(count->text(), QStringLiteral("3 backlinks"));
        QVERIFY(!count->parentWidget()->isHidden());

        const auto retitle = [&](const QString& title) {
            column.titleField()->setFocus();
            column.titleField()->selectAll();
            QTest::keyClicks(column.titleField(), title);
            QTRY_COMPARE(clock.msUntilNext(), std::optional<qint64>(650));
            clock.advance(650);
            QTRY_COMPARE(standin.storedCapture(roses.id).value(QStringLiteral("title")).toString(), title);
            QTRY_COMPARE(standin.session.saveStatus(), VaultWorkspaceSession::savedLabel());
        };
        retitle(QStringLiteral("Rose garden"));
        QVERIFY(column.openWikilink(*vaultWikilinkURL(QStringLiteral("Roses"))));
        QCOMPARE(standin.session.uploadStatus(), std::optional<QString>(QStringLiteral("No note named \"Roses\" yet.")));
        QTRY_VERIFY(count->parentWidget()->isHidden());

        retitle(QStringLiteral("roses"));
        QTRY_COMPARE(count->text(), QStringLiteral("3 backlinks"));
        QVERIFY(!count->parentWidget()->isHidden());
    }

    // A long title shows its start, not its end.
    void aLongTitleShowsItsStart()
    {
        VaultEditorStandin standin;
        ProactiveInboxItem note;
        note.id = QStringLiteral("long");
        note.itemType = QStringLiteral("capture");
        note.content = QStringLiteral("Start of the title ") + QString(300, u'x');
        standin.items = {note};
        VaultEditorColumn column(standin.values());
        column.resize(600, 500);
        standin.session.setSelectedNoteID(note.id);
        QCOMPARE(column.titleField()->text(), note.content);
        QCOMPARE(column.titleField()->cursorPosition(), 0);
        // Taken up again, typing goes on at its end; left, its start shows again.
        column.show();
        QVERIFY(QTest::qWaitForWindowActive(&column));
        column.titleField()->setFocus();
        QCOMPARE(column.titleField()->cursorPosition(), note.content.size());
        column.bodyEditor()->setFocus();
        QCOMPARE(column.titleField()->cursorPosition(), 0);
    }

    void wikilinksOpenTheirNote()
    {
        VaultEditorStandin standin;
        ProactiveInboxItem plan;
        plan.id = QStringLiteral("plan");
        plan.itemType = QStringLiteral("capture");
        plan.content = QStringLiteral("Project plan");
        plan.projectID = QStringLiteral("p1");
        plan.section = QStringLiteral("/work/");
        ProactiveInboxItem archived = plan;
        archived.id = QStringLiteral("old");
        archived.content = QStringLiteral("Old plan");
        archived.status = QStringLiteral("archived");
        standin.items = {plan, archived};
        VaultEditorColumn column(standin.values());
        const auto link = [](const QString& title) {
            QUrl url(QStringLiteral("kavo-wikilink://open"));
            url.setQuery(QStringLiteral("title=") + QString::fromLatin1(QUrl::toPercentEncoding(title)));
            return url;
        };
        QVERIFY(!column.openWikilink(QUrl(QStringLiteral("https://example.com"))));
        QVERIFY(column.openWikilink(link(QStringLiteral("PROJECT PLAN"))));
        QCOMPARE(standin.session.selectedNoteID(), std::optional<QString>(QStringLiteral("plan")));
        QCOMPARE(standin.session.selectedVaultFolderPath(), QStringLiteral("work"));
        QVERIFY(column.openWikilink(link(QStringLiteral("Old plan"))));
        QCOMPARE(standin.session.uploadStatus(),
                 std::optional<QString>(QStringLiteral("That note is archived \u2014 open On my mind \u2192 Archived.")));
        QVERIFY(column.openWikilink(link(QStringLiteral("Nowhere"))));
        QCOMPARE(standin.session.uploadStatus(), std::optional<QString>(QStringLiteral("No note named \"Nowhere\" yet.")));
        QCOMPARE(standin.session.selectedNoteID(), std::optional<QString>(QStringLiteral("plan")));
    }

    void bodyBackgroundFollowsLayoutAndTheme_data()
    {
        QTest::addColumn<KavoLayout>("layout");
        QTest::addColumn<bool>("surfaceTokens");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("classic, plain theme") << KavoLayout::Classic << false << false;
        QTest::newRow("classic, surface theme") << KavoLayout::Classic << true << true;
        QTest::newRow("modern, plain theme") << KavoLayout::Modern << false << true;
        QTest::newRow("modern, surface theme") << KavoLayout::Modern << true << true;
    }
    void bodyBackgroundFollowsLayoutAndTheme()
    {
        QFETCH(KavoLayout, layout);
        QFETCH(bool, surfaceTokens);
        QFETCH(bool, transparent);
        QCOMPARE(VaultEditorColumn::bodyEditorTransparentBackground(layout, surfaceTokens), transparent);
    }

    // The standard theme draws no surfaces: the body is opaque in the classic layout and lets
    // the column show through once the window switches to the modern one, and back.
    void bodyBackgroundFollowsTheWindowLayout()
    {
        QVERIFY(!ThemeLookup::currentTheme().usesSurfaceTokens);
        VaultEditorStandin standin;
        VaultEditorColumn column(standin.values());
        const auto opaque = [&column] {
            const QWidget* viewport = column.bodyEditor()->viewport();
            return viewport->autoFillBackground() && column.bodyEditor()->palette().color(QPalette::Base).alpha() == 255;
        };
        QVERIFY(opaque());
        KavoLayoutEnvironment::setLayout(&column, KavoLayout::Modern);
        QVERIFY(!opaque());
        QCOMPARE(column.bodyEditor()->palette().color(QPalette::Base).alpha(), 0);
        KavoLayoutEnvironment::setLayout(&column, KavoLayout::Classic);
        QVERIFY(opaque());
    }

    void editorBackgroundFollowsLayoutAndTheme_data()
    {
        QTest::addColumn<KavoLayout>("layout");
        QTest::addColumn<bool>("surfaceTokens");
        QTest::addColumn<int>("appearance");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("classic, plain, light") << KavoLayout::Classic << false << int(KavoAppearance::Light) << 0.45
                                               << QColor::fromRgbF(1, 1, 1, 0.45f);
        QTest::newRow("classic, plain, dark") << KavoLayout::Classic << false << int(KavoAppearance::Dark) << 0.35
                                              << QColor::fromRgbF(30 / 255.f, 30 / 255.f, 30 / 255.f, 0.35f);
        QTest::newRow("classic, surface theme") << KavoLayout::Classic << true << int(KavoAppearance::Light) << 0.45
                                                << QColor(Qt::transparent);
        QTest::newRow("modern, plain") << KavoLayout::Modern << false << int(KavoAppearance::Light) << 0.45
                                       << QColor(Qt::transparent);
        QTest::newRow("modern, surface theme") << KavoLayout::Modern << true << int(KavoAppearance::Dark) << 0.35
                                               << QColor(Qt::transparent);
    }
    void editorBackgroundFollowsLayoutAndTheme()
    {
        QFETCH(KavoLayout, layout);
        QFETCH(bool, surfaceTokens);
        QFETCH(int, appearance);
        QFETCH(qreal, opacity);
        QFETCH(QColor, expected);
        KavoTheme theme = KavoTheme::standard(KavoAppearance(appearance));
        theme.usesSurfaceTokens = surfaceTokens;
        const QColor color = VaultEditorColumn::editorBackground(layout, theme, KavoAppearance(appearance), opacity);
        QVERIFY(qAbs(color.alpha() - expected.alpha()) <= 1);
        if (expected.alpha() > 0)
            QCOMPARE(color.rgb(), expected.rgb());
    }

    // Modern: the toolbar and the note editor are two cards apart by the panel inset, without the
    // divider, and the format bar and the attachment strip lay nothing under their content.
    // Classic: one column surface under the toolbar, the divider, and the text background.
    void modernLayoutShowsToolbarAndNoteAsCards()
    {
        VaultEditorStandin standin;
        ProactiveInboxItem note;
        note.id = QStringLiteral("n1");
        note.itemType = QStringLiteral("capture");
        note.content = QStringLiteral("Trip notes");
        standin.items = {note};
        VaultEditorColumn column(standin.values());
        column.resize(640, 480);
        column.show();
        const auto cards = [&column] {
            int count = 0;
            for (QWidget* widget : {column.toolbarBlock(), column.noteEditorPage()})
                count += widget->findChild<WorkspaceCardChrome*>(QString(), Qt::FindDirectChildrenOnly) ? 1 : 0;
            return count;
        };
        const KavoTheme theme = ThemeLookup::currentTheme();
        const KavoAppearance look = ThemeLookup::currentAppearance();
        QVERIFY(!theme.usesSurfaceTokens);
        QCOMPARE(cards(), 0);
        QVERIFY(column.toolbarDivider()->isVisibleTo(&column));
        QVERIFY(KavoSurfaceModifier::find(column.toolbarBlock()));
        QCOMPARE(column.toolbar()->formatBarBackground(), VaultEditorColumn::editorBackground(KavoLayout::Classic, theme, look, 0.45));
        QVERIFY(qAbs(column.toolbar()->formatBarBackground().alpha() - qRound(0.45 * 255)) <= 1);
        QVERIFY(qAbs(column.attachmentArea()->stripBackground().alpha() - qRound(0.35 * 255)) <= 1);
        QCOMPARE(column.layout()->spacing(), 0);

        KavoLayoutEnvironment::setLayout(&column, KavoLayout::Modern);
        QCOMPARE(cards(), 2);
        QVERIFY(!column.toolbarDivider()->isVisibleTo(&column));
        QVERIFY(!KavoSurfaceModifier::find(column.toolbarBlock()));
        QCOMPARE(column.toolbar()->formatBarBackground().alpha(), 0);
        QCOMPARE(column.attachmentArea()->stripBackground().alpha(), 0);
        const int inset = qRound(theme.spacing.panelInset);
        QCOMPARE(column.layout()->spacing(), inset);
        QCOMPARE(column.layout()->contentsMargins().bottom(), inset);
        QCOMPARE(column.noteEditorPage()->layout()->contentsMargins().top(), 8);

        KavoLayoutEnvironment::setLayout(&column, KavoLayout::Classic);
        QCOMPARE(cards(), 0);
        QVERIFY(column.toolbarDivider()->isVisibleTo(&column));
        QCOMPARE(column.noteEditorPage()->layout()->contentsMargins().top(), 0);
        QVERIFY(qAbs(column.toolbar()->formatBarBackground().alpha() - qRound(0.45 * 255)) <= 1);
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        const RowAppearance appearance;
        QFETCH(int, layout);
        const QString look =
            appearance.suffix() + (KavoLayout(layout) == KavoLayout::Modern ? QStringLiteral("-modern") : QStringLiteral("-classic"));
        for (const bool source : {false, true}) {
            VaultEditorStandin standin;
            ProactiveInboxItem note;
            note.id = QStringLiteral("n1");
            note.itemType = QStringLiteral("capture");
            note.content = QStringLiteral("Trip notes");
            note.body = QStringLiteral("# Packing\nPlans for the **long** weekend, see [[Gear list]].\n\n- [ ] tent\n"
                                       "- [x] stove\n> Pack light.\n\n```\nlet fenced = true;\n```\n");
            standin.items = {note};
            standin.session.setVaultNoteEditorLayout(source ? VaultNoteEditorLayout::source : VaultNoteEditorLayout::rich);
            QWidget window;
            auto* host = new QVBoxLayout(&window);
            host->setContentsMargins(KavoLayout(layout) == KavoLayout::Modern ? 12 : 0, 0,
                                     KavoLayout(layout) == KavoLayout::Modern ? 12 : 0, 0);
            KavoLayoutEnvironment::setLayout(&window, KavoLayout(layout));
            VaultEditorColumn column(standin.values(), &window);
            host->addWidget(&column);
            QPalette p = window.palette();
            p.setColor(QPalette::Window, KavoSystemColors::windowBackground(appearance.look()));
            window.setPalette(p);
            window.setAutoFillBackground(true);
            window.resize(720, 560);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // No backend: the failure banner shows.
            QTRY_VERIFY(standin.session.vaultNoteDetailLoadFailedForNoteID.has_value());
            window.grab().save(shotPath(QStringLiteral("vault-editor-column-%1-%2")
                                            .arg(source ? QStringLiteral("source") : QStringLiteral("rich"), look)));
        }
    }
};

KAVO_TEST(TestVaultEditorColumn)
#include "TestVaultEditorColumn.moc"
