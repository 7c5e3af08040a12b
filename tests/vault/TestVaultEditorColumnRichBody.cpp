#include "vault/VaultEditorColumn.h"

#include "activity/InboxRowParsers.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/VaultStandinNotes.h"
#include "vault/VaultRichNoteTextView.h"
#include "vault/VaultWorkspaceSession.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

namespace {

// The stand-in with one note and the column's inputs.
struct RichBodyStandin : VaultStandinNotes
{
    VaultWorkspaceSession session;
    QList<bool> focusReports;

    ProactiveInboxItem createNote(const QString& title, const QString& body) { return fileNote(title, body); }

    // The note list as a fresh start reads it from the stand-in.
    void reloadItems()
    {
        QList<ProactiveInboxItem> reloaded;
        for (const ProactiveInboxItem& item : items) {
            const QJsonObject stored =
                send("GET", QStringLiteral("captures/") + item.id).body.value(QStringLiteral("capture")).toObject();
            reloaded.append(parseCaptureRow(stored).value());
        }
        items = reloaded;
    }

    QString storedBody(const QString& id) const
    {
        return send("GET", QStringLiteral("captures/") + id)
            .body.value(QStringLiteral("capture"))
            .toObject()
            .value(QStringLiteral("body"))
            .toString();
    }

    VaultEditorColumn::Values values()
    {
        VaultEditorColumn::Values v;
        v.session = &session;
        v.items = {[this] { return items; }, [this](const QList<ProactiveInboxItem>& value) { items = value; }};
        v.backend = &endpoint;
        v.onLoad = [](const QString&) {};
        v.onEditorFocusChange = [this](bool focused) { focusReports << focused; };
        return v;
    }
};

} // namespace

class TestVaultEditorColumnRichBody : public QObject
{
    Q_OBJECT
private slots:
    void aFilePastedInTheBodyJoinsTheNoteWhereItLanded()
    {
        RichBodyStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Garden"), QStringLiteral("Beds\nPaths"));
        QTemporaryDir dir;
        const QUrl file = writeTestFile(dir.filePath(QStringLiteral("layout.pdf")), "%PDF-1.4 layout");
        VaultEditorColumn column(standin.values());
        column.resize(700, 600);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        standin.session.setSelectedNoteID(note.id);
        QTRY_VERIFY(standin.session.vaultNoteDetailLoadedForNoteID == note.id);
        VaultRichNoteTextView* body = column.bodyEditor();
        QCOMPARE(body->noteID(), note.id);
        QCOMPARE(body->markdown(), QStringLiteral("Beds\nPaths"));

        body->setTextCursor(QTextCursor(body->document()->findBlockByNumber(1)));
        auto* pasted = new QMimeData;
        pasted->setUrls({file});
        QApplication::clipboard()->setMimeData(pasted);
        body->paste();

        // Placed between the lines, reported to the column, listed by the note's details and saved.
        QTRY_VERIFY(column.draftBody().contains(QStringLiteral("kavo-vault://")));
        QVERIFY(column.draftBody().startsWith(QStringLiteral("Beds\n![Vault file: layout.pdf](kavo-vault://")));
        QVERIFY(column.draftBody().endsWith(QStringLiteral(")\nPaths")));
        QTRY_COMPARE(standin.session.vaultNoteAttachments().size(), 1);
        const QString id = standin.session.vaultNoteAttachments().first().id;
        QVERIFY(column.draftBody().contains(id));
        QTRY_COMPARE(body->attachments().size(), 1);
        QTRY_VERIFY(column.pendingUploadedAttachmentIDs().isEmpty());
        QTRY_COMPARE(standin.storedBody(note.id), column.draftBody());
        QTRY_COMPARE(standin.session.saveStatus(), VaultWorkspaceSession::savedLabel());

        // The chip is drawn under its line.
        body->viewport()->repaint();
        QTRY_COMPARE(body->drawnAttachments().size(), 1);
        QVERIFY(body->drawnAttachments().first().isChip);

        // Focus reaches the column and the window's state.
        column.activateWindow();
        body->setFocus();
        QTRY_VERIFY(column.vaultEditorFocused());
        QVERIFY(!standin.focusReports.isEmpty() && standin.focusReports.last());
    }

    // A long table pasted into a note is saved as it was pasted, and after a restart the note
    // opens with that text, shown the way it was: as a grid.
    void aPastedTableIsKeptWholeAndShowsTheSameAfterARestart_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("new note, ends in a newline") << QString() << QStringLiteral("\n");
        QTest::newRow("under a line, ends in a newline") << QStringLiteral("Harvest\n") << QStringLiteral("\n");
        QTest::newRow("new note, then a blank line") << QString() << QStringLiteral("\n\n");
        QTest::newRow("under a blank line") << QStringLiteral("\n") << QStringLiteral("\nDone");
    }
    void aPastedTableIsKeptWholeAndShowsTheSameAfterARestart()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        RichBodyStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        // A new note: its title only, no body yet.
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Untitled"), QStringLiteral("Untitled"));
        QStringList lines{QStringLiteral("| # | Crop | Beds |"), QStringLiteral("|---|---|---|")};
        for (int row = 1; row <= 500; ++row)
            lines << QStringLiteral("| %1 | tomato %2 | %3 |").arg(row).arg(row % 13).arg(row % 5);
        const QString pasted = lines.join(u'\n') + after;
        const QString body = before + pasted;
        {
            VaultEditorColumn column(standin.values());
            column.resize(900, 700);
            column.show();
            QVERIFY(QTest::qWaitForWindowExposed(&column));
            standin.session.setSelectedNoteID(note.id);
            QTRY_VERIFY(standin.session.vaultNoteDetailLoadedForNoteID == note.id);
            VaultRichNoteTextView* editor = column.bodyEditor();
            QCOMPARE(editor->markdown(), QString());
            if (!before.isEmpty())
                editor->textCursor().insertText(before);
            QTextCursor end = editor->textCursor();
            end.movePosition(QTextCursor::End);
            editor->setTextCursor(end);
            editor->setFocus();
            QApplication::clipboard()->setText(pasted);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(column.draftBody(), body);
            QTRY_COMPARE(standin.storedBody(note.id), body);
            QTRY_COMPARE(standin.session.saveStatus(), VaultWorkspaceSession::savedLabel());
            editor->viewport()->repaint();
            QCOMPARE(editor->drawnTables().size(), 1);
        }

        // A restart: a new column over the list as the backend gives it.
        standin.reloadItems();
        VaultWorkspaceSession session;
        VaultEditorColumn::Values values = standin.values();
        values.session = &session;
        VaultEditorColumn column(values);
        column.resize(900, 700);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        session.setSelectedNoteID(note.id);
        QTRY_VERIFY(session.vaultNoteDetailLoadedForNoteID == note.id);
        VaultRichNoteTextView* editor = column.bodyEditor();
        QCOMPARE(column.draftBody(), body);
        QCOMPARE(editor->markdown(), body);
        editor->viewport()->repaint();
        QCOMPARE(editor->drawnTables().size(), 1);
        QCOMPARE(editor->drawnTables().first().header,
                 QStringList({QStringLiteral("#"), QStringLiteral("Crop"), QStringLiteral("Beds")}));
        // Opening it is no edit: nothing goes out, and the stored text stays as pasted.
        QVERIFY(!session.saveTask().isRunning());
        QCOMPARE(session.saveStatus(), VaultWorkspaceSession::savedLabel());
        QCOMPARE(standin.storedBody(note.id), body);
    }

    void thePaintedBodyOfASwitchSchedulesNoSave()
    {
        RichBodyStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem first = standin.createNote(QStringLiteral("First"), QStringLiteral("One"));
        const ProactiveInboxItem second = standin.createNote(QStringLiteral("Second"), QStringLiteral("Two"));
        VaultEditorColumn column(standin.values());
        column.resize(600, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        standin.session.setSelectedNoteID(first.id);
        QTRY_VERIFY(standin.session.vaultNoteDetailLoadedForNoteID == first.id);
        standin.session.setSelectedNoteID(second.id);
        QTRY_VERIFY(standin.session.vaultNoteDetailLoadedForNoteID == second.id);
        column.bodyEditor()->viewport()->repaint();
        QTest::qWait(50);
        QCOMPARE(column.draftBody(), QStringLiteral("Two"));
        QVERIFY(!standin.session.saveTask().isRunning());
        QCOMPARE(standin.session.saveStatus(), VaultWorkspaceSession::savedLabel());
    }
};

KAVO_TEST(TestVaultEditorColumnRichBody)
#include "TestVaultEditorColumnRichBody.moc"
