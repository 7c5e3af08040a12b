#include "vault/VaultEditorColumn.h"

#include "activity/InboxRowParsers.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/VaultStandinNotes.h"
#include "vault/VaultRichNoteTextView.h"
#include "vault/VaultAttachmentArea.h"
#include "vault/VaultWorkspaceSession.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The stand-in with one note, the column's inputs and the reloads it asks for.
struct VaultAttachmentStandin : VaultStandinNotes
{
    VaultWorkspaceSession session;
    QStringList reloads;

    ProactiveInboxItem createNote(const QString& title, const QString& body) { return fileNote(title, body); }

    QJsonObject detail(const QString& id) const { return send("GET", QStringLiteral("captures/") + id).body; }

    VaultEditorColumn::Values values()
    {
        VaultEditorColumn::Values v;
        v.session = &session;
        v.items = {[this] { return items; }, [this](const QList<ProactiveInboxItem>& value) { items = value; }};
        v.backend = &endpoint;
        v.onLoad = [this](const QString& projectID) { reloads << projectID; };
        return v;
    }
};

} // namespace

class TestVaultEditorAttachments : public QObject
{
    Q_OBJECT
private slots:
    void filesFromTheFileManagerAttachToTheOpenNote()
    {
        VaultAttachmentStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Garden"), QStringLiteral("Intro\n\n\n"));
        QTemporaryDir dir;
        const QUrl pdf = writeTestFile(dir.filePath(QStringLiteral("plan [v2].pdf")), "%PDF-1.4 plan");
        const QUrl empty = writeTestFile(dir.filePath(QStringLiteral("empty.txt")), "");
        VaultEditorColumn column(standin.values());
        QList<QUrl> chosen;
        column.setFileChooser([&chosen] { return chosen; });

        // Before the details are in, an upload waits for them.
        standin.session.setSelectedNoteID(note.id);
        column.uploadAttachment(pdf, note);
        QTRY_VERIFY(standin.session.vaultNoteDetailLoadedForNoteID == note.id);
        QCOMPARE(standin.session.uploadStatus().value_or(QString()),
                 QStringLiteral("Waiting for note details before adding files."));

        chosen = {pdf};
        column.addAttachmentsFromFileManager();
        QTRY_VERIFY(column.draftBody().contains(QStringLiteral("kavo-vault://")));
        // The details that arrive before the save are not taken for an edit made elsewhere.
        QTRY_VERIFY(standin.session.vaultNoteAttachments().size() == 1);
        QCOMPARE(standin.session.uploadStatus().value_or(QString()), QStringLiteral("Attached"));
        const QString id = standin.session.vaultNoteAttachments().first().id;
        QCOMPARE(column.draftBody(), QStringLiteral("Intro\n\n![Vault file: plan [v2.pdf](kavo-vault://") + id + ")");
        QVERIFY(!standin.reloads.isEmpty());
        // The backend joined the file to the note; the save keeps the reference.
        QTRY_COMPARE(standin.detail(note.id).value(QStringLiteral("attachments")).toArray().size(), 1);
        QTRY_VERIFY(standin.detail(note.id).value(QStringLiteral("capture")).toObject().value(QStringLiteral("body"))
                        .toString().contains(id));
        QTRY_COMPARE(standin.session.vaultNoteAttachments().size(), 1);
        QTRY_VERIFY(column.pendingUploadedAttachmentIDs().isEmpty());

        // An empty file is a file too.
        chosen = {empty};
        column.addAttachmentsFromFileManager();
        QTRY_COMPARE(standin.detail(note.id).value(QStringLiteral("attachments")).toArray().size(), 2);

        // A missing file is not sent.
        chosen = {QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt")))};
        column.addAttachmentsFromFileManager();
        QTRY_COMPARE(standin.session.uploadStatus().value_or(QString()), QStringLiteral("Could not read file."));
    }

    // The file picker opens in the home folder; cancelled, it adds nothing.
    void thePickerStartsAtHome()
    {
        VaultAttachmentStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Garden"), QStringLiteral("Intro"));
        VaultEditorColumn column(standin.values());
        column.show();
        standin.session.setSelectedNoteID(note.id);
        QTRY_VERIFY(standin.session.vaultNoteDetailLoadedForNoteID == note.id);
        QTemporaryDir elsewhere;
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        QString shownFolder;
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, &column, [&shownFolder] {
            if (auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shownFolder = picker->directory().absolutePath();
                picker->reject();
            }
        });
        closer.start();
        column.addAttachmentsFromFileManager();
        closer.stop();
        QDir::setCurrent(started);
        QCOMPARE(shownFolder, QDir::home().absolutePath());
        QCOMPARE(column.draftBody(), QStringLiteral("Intro"));
    }

    void anUploadFinishingAfterASwitchLandsInItsOwnNote()
    {
        VaultAttachmentStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem first = standin.createNote(QStringLiteral("First"), QStringLiteral("One"));
        const ProactiveInboxItem second = standin.createNote(QStringLiteral("Second"), QStringLiteral("Two"));
        QTemporaryDir dir;
        const QUrl file = writeTestFile(dir.filePath(QStringLiteral("notes.txt")), "seeds");
        VaultEditorColumn column(standin.values());
        standin.session.setSelectedNoteID(first.id);
        QTRY_VERIFY(standin.session.vaultNoteDetailLoadedForNoteID == first.id);
        column.uploadAttachment(file, first);
        standin.session.setSelectedNoteID(second.id);
        QTRY_COMPARE(standin.session.uploadStatus().value_or(QString()), QStringLiteral("Attached"));
        QTRY_VERIFY(standin.detail(first.id).value(QStringLiteral("capture")).toObject().value(QStringLiteral("body"))
                        .toString().startsWith(QStringLiteral("One\n\n![Vault file: notes.txt](kavo-vault://")));
        QTest::qWait(800);
        QCOMPARE(column.draftBody(), QStringLiteral("Two"));
        QCOMPARE(standin.detail(second.id).value(QStringLiteral("capture")).toObject().value(QStringLiteral("body"))
                     .toString(),
                 QStringLiteral("Two"));
    }

    void theDetailLoadBringsGraphNeighboursAndMentions()
    {
        VaultAttachmentStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem roses = standin.createNote(QStringLiteral("Roses"), QStringLiteral("See [[Compost]]."));
        const ProactiveInboxItem compost = standin.createNote(QStringLiteral("Compost"), QStringLiteral("Feeds roses."));
        const ProactiveInboxItem plan = standin.createNote(QStringLiteral("Plan"), QStringLiteral("[[Roses|the roses]]"));
        VaultEditorColumn column(standin.values());
        standin.session.setSelectedNoteID(roses.id);
        QTRY_COMPARE(standin.session.graphNeighbors().size(), 2);
        QCOMPARE(standin.session.graphNeighbors().at(0).neighborId, compost.id);
        QCOMPARE(standin.session.graphNeighbors().at(0).direction, QStringLiteral("out"));
        QCOMPARE(standin.session.graphNeighbors().at(1).neighborId, plan.id);
        QCOMPARE(standin.session.graphNeighbors().at(1).linkKind, QStringLiteral("wikilink"));
        QTRY_COMPARE(standin.session.linkedMentions().size(), 2);
        QStringList kinds;
        for (const VaultLinkedMentionRow& mention : standin.session.linkedMentions())
            kinds << mention.sourceNoteId + ":" + mention.matchKind;
        QVERIFY(kinds.contains(plan.id + ":wikilink"));
        QVERIFY(kinds.contains(compost.id + ":title"));
        // Another note replaces them with its own.
        standin.session.setSelectedNoteID(compost.id);
        QTRY_COMPARE(standin.session.graphNeighbors().size(), 1);
        QCOMPARE(standin.session.graphNeighbors().first().neighborId, roses.id);
        QCOMPARE(standin.session.graphNeighbors().first().direction, QStringLiteral("in"));
    }

    void removingAChipDeletesTheAttachment()
    {
        VaultAttachmentStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem note = standin.createNote(QStringLiteral("Garden"), QStringLiteral("Beds"));
        QTemporaryDir dir;
        const QUrl file = writeTestFile(dir.filePath(QStringLiteral("list.txt")), "roses");
        VaultEditorColumn column(standin.values());
        column.setFileChooser([file] { return QList<QUrl>{file}; });
        standin.session.setSelectedNoteID(note.id);
        QTRY_VERIFY(standin.session.vaultNoteDetailLoadedForNoteID == note.id);
        column.addAttachmentsFromFileManager();
        QTRY_COMPARE(standin.session.vaultNoteAttachments().size(), 1);
        // Referenced in the body, the file is inline; without the reference it shows in the strip.
        QCOMPARE(column.attachmentArea()->chips().size(), 0);
        column.bodyEditor()->selectAll();
        column.bodyEditor()->textCursor().insertText(QStringLiteral("Beds"));
        QTRY_COMPARE(column.attachmentArea()->chips().size(), 1);
        const VaultNoteAttachmentInfo attachment = column.attachmentArea()->chips().first()->attachment();
        standin.reloads.clear();
        column.attachmentArea()->chips().first()->removeButton()->click();
        QTRY_VERIFY(standin.session.vaultNoteAttachments().isEmpty());
        QTRY_COMPARE(column.attachmentArea()->chips().size(), 0);
        QCOMPARE(standin.reloads.size(), 1);
        QCOMPARE(standin.send("GET", QStringLiteral("vault/attachments/") + attachment.id).status, 404);

        // One the backend no longer has: its chip goes as well.
        standin.session.setVaultNoteAttachments({attachment});
        QTRY_COMPARE(column.attachmentArea()->chips().size(), 1);
        column.removeAttachment(attachment);
        QTRY_VERIFY(standin.session.vaultNoteAttachments().isEmpty());
    }
};

KAVO_TEST(TestVaultEditorAttachments)
#include "TestVaultEditorAttachments.moc"
