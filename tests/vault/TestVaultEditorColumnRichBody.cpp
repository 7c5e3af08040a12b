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
