#include "activity/InboxRowParsers.h"
#include "app/VaultWorkspaceReload.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/FocusMark.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/VaultStandinNotes.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultNavigatorServerSearch.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultWorkspaceSession.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// The stand-in, an endpoint naming it, the session and the notes the window would hold.
struct NavigatorStandin : VaultStandinNotes
{
    VaultWorkspaceSession session;
    QStringList loads;

    ProactiveInboxItem addNote(const QString& title, const QString& text) { return fileNote(title, text); }

    VaultNavigatorColumn::Values values()
    {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.backend = &endpoint;
        v.onLoad = [this](const QString& projectID) { loads << projectID; };
        return v;
    }
};

} // namespace

class TestVaultNavigatorBackend : public QObject
{
    Q_OBJECT
private slots:
    void init() { UserDefaults::standard().setValue(VaultNavigatorColumn::searchSemanticKey, false); }

    void newNoteIsCreatedSelectedAndAnnounced()
    {
        NavigatorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultNavigatorColumn column(standin.values());
        std::optional<QJsonObject> announced;
        Notifications::addObserver(
            QString::fromLatin1(kVaultWorkspaceShouldReload), &column, [&announced](const Notification& notification) {
                announced = notification.userInfo.value(QString::fromLatin1(kVaultCaptureUserInfoKey)).toJsonObject();
            });
        column.newNoteButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(standin.session.uploadStatus().has_value(), 20000);
        QCOMPARE(*standin.session.uploadStatus(), QStringLiteral("New note created"));
        QVERIFY(standin.session.selectedNoteID().has_value());
        // The editor names it first once it shows.
        QCOMPARE(standin.session.newNoteAwaitingTitle, standin.session.selectedNoteID());
        QTRY_VERIFY_WITH_TIMEOUT(announced.has_value(), 10000);
        QCOMPARE(announced->value(QStringLiteral("id")).toString(), *standin.session.selectedNoteID());
        const QJsonObject stored =
            standin.send("GET", QStringLiteral("captures/") + *standin.session.selectedNoteID()).body;
        QCOMPARE(stored.value(QStringLiteral("capture")).toObject().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Untitled"));
        QCOMPARE(stored.value(QStringLiteral("capture")).toObject().value(QStringLiteral("project_id")).toString(),
                 QString());

        // Recently Deleted takes no new notes.
        standin.session.setShowingRecentlyDeleted(true);
        QVERIFY(!column.newNoteButton()->isEnabled());
    }

    // Asked for while the backend is down (stopped after it ran), a new note says why it cannot
    // be made and opens nothing, the keys staying on the button.
    void newNoteWithTheBackendDownSaysSo()
    {
        NavigatorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        QStringList refusals;
        VaultNavigatorColumn::Values values = standin.values();
        values.onRefusal = [&refusals](const QString& failure) { refusals << failure; };
        VaultNavigatorColumn column(values);
        column.show();
        QVERIFY(QTest::qWaitForWindowActive(&column));
        column.newNoteButton()->setFocus();
        standin.backend.stop();
        standin.endpoint.setIdle(); // the supervisor's view once the process is gone
        QTest::keyClick(column.newNoteButton(), Qt::Key_Space);
        QTRY_COMPARE(refusals, QStringList{QStringLiteral("Could not create note: Backend not ready. Try again in a moment.")});
        QVERIFY(!standin.session.selectedNoteID());
        QVERIFY(!standin.session.newNoteAwaitingTitle);
        QCOMPARE(QApplication::focusWidget(), column.newNoteButton());
    }

    void searchShowsGroupedHitsAndOpensThem()
    {
        NavigatorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem roses = standin.addNote("Roses", "Prune the roses in March. Water the beds every morning while the weather stays dry and warm. Later the roses bloom.");
        standin.addNote("Tulips", "Plant tulip bulbs in autumn.");
        VaultNavigatorColumn column(standin.values());
        standin.session.setSearchText(QStringLiteral("roses"));
        QVERIFY(column.serverSearch().loading());
        QTRY_VERIFY_WITH_TIMEOUT(!column.serverSearch().loading(), 20000);
        QVERIFY(!column.serverSearch().error());
        QCOMPARE(column.searchResultGroups().size(), 1);
        QCOMPARE(column.searchResultGroups().first().noteId, roses.id);
        QCOMPARE(column.searchResultGroups().first().hits.size(), 2);
        const qint64 total = standin.send("GET", QStringLiteral("captures")).body.value(QStringLiteral("captures")).toArray().size();
        QCOMPARE(column.serverSearch().totalIndexed(), total);
        QCOMPARE(column.searchHeaderText(), QStringLiteral("Searching all %1 notes").arg(total));
        QVERIFY(column.noteList()->isVisibleTo(&column));
        QCOMPARE(column.noteList()->model()->index(0, 0).data().toString(), QStringLiteral("Roses"));
        QCOMPARE(column.noteList()->model()->rowCount(column.noteList()->model()->index(0, 0)), 0); // hits follow their title row
        column.openSearchHit(roses.id);
        QCOMPARE(standin.session.selectedNoteID(), std::optional<QString>(roses.id));

        // Nothing found: "No matches"; an emptied query resets at once without a request.
        standin.session.setSearchText(QStringLiteral("orchid"));
        QTRY_VERIFY_WITH_TIMEOUT(!column.serverSearch().loading(), 20000);
        QVERIFY(column.serverSearch().hits().isEmpty());
        QVERIFY(column.noteListStateView()->text().startsWith(QStringLiteral("No matches")));
        standin.session.setSearchText(QStringLiteral("roses"));
        standin.session.setSearchText(QStringLiteral("  "));
        QVERIFY(!column.serverSearch().loading());
        QTest::qWait(500);
        QVERIFY(column.serverSearch().hits().isEmpty());
        QVERIFY(column.railList()->isVisibleTo(&column));
    }

    // The results are walked by the keys as a list below its field is: Down goes from the field
    // to the first result and on through every result of every note, Up back, each move told to
    // a screen reader as the row the keys stand on, marked on screen; Return opens the result the
    // keys stand on, Escape goes back to the field with the words. A note is open meanwhile, as
    // in the window.
    void searchResultsAreWalkedByTheKeys()
    {
        NavigatorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const ProactiveInboxItem open = standin.addNote("Pergola", "Prune the wisteria in March. Water the beds every morning while the weather stays dry and warm. Later the wisteria blooms.");
        standin.addNote("Hedge", "Plant wisteria along the hedge.");
        standin.addNote("Arbour", "Climbing wisteria over the arbour.");
        standin.session.setSelectedNoteID(open.id);
        VaultNavigatorColumn column(standin.values());
        column.resize(320, 480);
        column.show();
        QVERIFY(QTest::qWaitForWindowActive(&column));
        QLineEdit* field = column.noteSearchField();
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("wisteria"));
        QTRY_VERIFY_WITH_TIMEOUT(!column.serverSearch().loading() && column.searchResultGroups().size() == 3, 20000);
        VaultRowTree* list = column.noteList();
        QTRY_VERIFY(list->isVisible());
        const QStringList rows = list->rowIDs();
        QVERIFY2(rows.size() >= 6, qPrintable(rows.join(QStringLiteral(", "))));

        AccessibilityEar ear;
        // Each move is told once the keys are still, as the row they stand on.
        int told = 0;
        const auto standsOn = [&](const QString& rowID) -> bool {
            if (!QTest::qWaitFor([] { return !AccessibleFocusHold::isHeld(); }))
                return false;
            const QList<AccessibilityEar::Heard> focus = ear.ofType(QAccessible::Focus);
            const QModelIndex current = list->currentIndex();
            const QString name = current.data(Qt::AccessibleTextRole).isValid()
                ? current.data(Qt::AccessibleTextRole).toString()
                : current.data().toString();
            const bool heard = focus.size() == told + 1 && focus.last().name == name;
            told = int(focus.size());
            return heard && VaultRowTree::rowID(current) == rowID && list->hasFocus();
        };
        QTest::keyClick(field, Qt::Key_Down);
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(standsOn(rows.at(0)));
        // The row with the keys shows it.
        const QRect first = list->visualRect(list->currentIndex());
        const QImage marked = list->viewport()->grab(first).toImage();
        for (qsizetype i = 1; i < rows.size(); ++i) {
            QTest::keyClick(list, Qt::Key_Down);
            if (i == 1)
                QVERIFY2(focusMarkContrast(marked, list->viewport()->grab(first).toImage(), 2) >= 1.5, "no focus mark");
            QVERIFY2(standsOn(rows.at(i)), qPrintable(QStringLiteral("row %1 of %2: %3").arg(i).arg(rows.size()).arg(VaultRowTree::rowID(list->currentIndex()))));
        }
        // The last row keeps the keys.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(VaultRowTree::rowID(list->currentIndex()), rows.last());
        for (qsizetype i = rows.size() - 2; i >= 0; --i) {
            QTest::keyClick(list, Qt::Key_Up);
            QVERIFY2(standsOn(rows.at(i)), qPrintable(QStringLiteral("row %1: %2").arg(i).arg(VaultRowTree::rowID(list->currentIndex()))));
        }

        // The window hands in its notes again (a reload, a save of the open note): the keys stay
        // on their result, heard no more, and go on from there.
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(standsOn(rows.at(1)));
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(standsOn(rows.at(2)));
        standin.items.first().content += QStringLiteral(" Edited.");
        column.itemsChanged();
        QCOMPARE(VaultRowTree::rowID(list->currentIndex()), rows.at(2));
        QTest::qWait(50);
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QCOMPARE(ear.ofType(QAccessible::Focus).size(), told);
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(standsOn(rows.at(3)));
        const QString hitNote = list->currentIndex().data(VaultRowModel::noteIDRole).toString();
        QVERIFY(!hitNote.isEmpty());
        QVERIFY(hitNote != open.id);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(standin.session.selectedNoteID(), std::optional<QString>(hitNote));
        QVERIFY(list->hasFocus());
        // The result opened keeps the keys.
        QCOMPARE(VaultRowTree::rowID(list->currentIndex()), rows.at(3));
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(standsOn(rows.at(4)));
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("wisteria"));
    }

    // The line over the results counts notes and matches in the same words, also for one.
    void searchHeaderCounts_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("allNotes");
        QTest::addColumn<QString>("header");
        const auto found = [](int notes) {
            QJsonArray results;
            for (int i = 0; i < notes; ++i)
                results.append(QJsonObject{{"note_id", QStringLiteral("n%1").arg(i)},
                                           {"title", QStringLiteral("Note %1").arg(i)},
                                           {"hits", QJsonArray{QJsonObject{{"snippet", "roses"}}}}});
            return results;
        };
        QTest::newRow("all, one") << QJsonObject{{"results", found(1)}, {"total_indexed", 1}, {"searched_all", true}}
                                  << true << QStringLiteral("Searching all 1 notes");
        QTest::newRow("all, two") << QJsonObject{{"results", found(1)}, {"total_indexed", 2}, {"searched_all", true}}
                                  << true << QStringLiteral("Searching all 2 notes");
        QTest::newRow("project, one") << QJsonObject{{"results", found(1)}, {"total_indexed", 1}, {"searched_all", true}}
                                      << false << QStringLiteral("Searching 1 notes in this project");
        QTest::newRow("project, three") << QJsonObject{{"results", found(1)}, {"total_indexed", 3}, {"searched_all", true}}
                                        << false << QStringLiteral("Searching 3 notes in this project");
        QTest::newRow("one match") << QJsonObject{{"results", found(1)}, {"total_indexed", 9}} << true
                                   << QStringLiteral("1 matches");
        QTest::newRow("two matches") << QJsonObject{{"results", found(2)}, {"total_indexed", 9}} << true
                                     << QStringLiteral("2 matches");
    }
    void searchHeaderCounts()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, allNotes);
        QFETCH(QString, header);
        VaultNavigatorServerSearch search;
        search.begin();
        search.apply(reply);
        QCOMPARE(VaultNavigatorColumn::searchHeaderText(search, allNotes), header);
    }

    void aSupersededSearchWritesNothing()
    {
        NavigatorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        standin.addNote("Roses", "roses");
        VaultNavigatorColumn column(standin.values());
        standin.session.setSearchText(QStringLiteral("roses"));
        // Recently Deleted before the debounce ends: the pending search never lands.
        column.applyRailSelection(QString::fromLatin1(VaultNavigatorColumn::deletedRowID));
        QVERIFY(!column.serverSearch().loading());
        QTest::qWait(800);
        QVERIFY(column.serverSearch().hits().isEmpty());
        QVERIFY(!column.serverSearch().error());
    }
};

KAVO_TEST(TestVaultNavigatorBackend)
#include "TestVaultNavigatorBackend.moc"
