#include "vault/VaultEditorNoteChoice.h"

#include "support/TestRegistry.h"
#include "vault/VaultWorkspaceSession.h"

#include <QTest>

#include <optional>

namespace {

ProactiveInboxItem noteChoiceNote(const QString& id, const QString& projectID, const QString& status = {})
{
    ProactiveInboxItem note;
    note.id = id;
    note.itemType = QStringLiteral("capture");
    note.projectID = projectID;
    note.status = status;
    return note;
}

} // namespace

// Which note the vault editor shows, from the session's selection and the lists alone.
class TestVaultEditorNoteChoice : public QObject
{
    Q_OBJECT
private slots:
    void shownNoteFollowsTheSelection_data()
    {
        QTest::addColumn<bool>("showingDeleted");
        QTest::addColumn<QString>("projectID");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("inView");
        QTest::addColumn<QString>("effective");
        // An empty text stands for none.
        QTest::newRow("first of all notes") << false << "" << "" << "" << "a" << "a" << "a";
        QTest::newRow("first of the project") << false << "p2" << "" << "" << "c" << "c" << "c";
        QTest::newRow("selected anywhere") << false << "p2" << "b" << "" << "b" << "b" << "b";
        QTest::newRow("searching shows none") << false << "" << "" << "seed" << "" << "a" << "";
        QTest::newRow("archived is not shown") << false << "" << "x" << "" << "" << "x" << "x";
        QTest::newRow("deleted selected") << true << "" << "d2" << "" << "d2" << "d2" << "d2";
        QTest::newRow("deleted, first") << true << "" << "zz" << "" << "d1" << "zz" << "d1";
    }

    void shownNoteFollowsTheSelection()
    {
        QFETCH(bool, showingDeleted);
        QFETCH(QString, projectID);
        QFETCH(QString, selected);
        QFETCH(QString, searchText);
        QFETCH(QString, shown);
        QFETCH(QString, inView);
        QFETCH(QString, effective);
        VaultWorkspaceSession session;
        session.setVaultNoteSortMode(VaultNoteSortMode::serverOrder);
        session.setShowingRecentlyDeleted(showingDeleted);
        session.setSelectedProjectID(projectID);
        session.setSelectedNoteID(selected.isEmpty() ? std::nullopt : std::optional<QString>(selected));
        session.setSearchText(searchText);
        ProactiveInboxItem otherKind = noteChoiceNote(QStringLiteral("t1"), {});
        otherKind.itemType = QStringLiteral("task");
        const QList<ProactiveInboxItem> items{noteChoiceNote(QStringLiteral("a"), QStringLiteral("p1")),
                                              noteChoiceNote(QStringLiteral("b"), QStringLiteral("p1")),
                                              noteChoiceNote(QStringLiteral("x"), {}, QStringLiteral("archived")),
                                              noteChoiceNote(QStringLiteral("c"), QStringLiteral("p2"))};
        const QList<ProactiveInboxItem> deleted{otherKind, noteChoiceNote(QStringLiteral("d1"), {}),
                                                noteChoiceNote(QStringLiteral("d2"), {})};
        const VaultEditorNoteChoice choice(&session, items, deleted);

        const std::optional<ProactiveInboxItem> note = choice.selectedNote();
        QCOMPARE(note ? note->id : QString(), shown);
        QCOMPARE(choice.idInView().value_or(QString()), inView);
        QCOMPARE(choice.effectiveNoteID().value_or(QString()), effective);
        QCOMPARE(choice.deletedNotes().size(), 2);
    }
};

KAVO_TEST(TestVaultEditorNoteChoice)
#include "TestVaultEditorNoteChoice.moc"
