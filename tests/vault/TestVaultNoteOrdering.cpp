#include "vault/VaultNoteOrdering.h"
#include "vault/VaultWorkspaceSession.h"

#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QCollator>
#include <QFuture>
#include <QLocale>
#include <QTest>
#include <QtConcurrentRun>

#include <algorithm>
#include <iterator>

namespace {

ProactiveInboxItem orderingNote(const QString& id, const QString& title, const QString& created,
                                const QString& updated = {})
{
    ProactiveInboxItem note;
    note.id = id;
    note.itemType = QStringLiteral("capture");
    note.content = title;
    note.ts = created;
    note.updatedTs = updated;
    return note;
}

// Notes whose titles and times come in runs of equal keys, ids out of order.
QList<ProactiveInboxItem> orderingNotesWithTies()
{
    const QStringList titles{"beta", "Alpha", "BETA", "alpha", "  ", "Äpfel", "gamma", "Beta"};
    const QStringList times{"2024-01-02T10:00:00Z", "", "2024-01-02T12:00:00+02:00", "yesterday",
                            "2024-01-01T00:00:00Z", "2024-01-02T10:00:00.000Z", "2024-01-03T00:00:00Z"};
    QList<ProactiveInboxItem> notes;
    for (int i = 0; i < 40; ++i)
        notes.append(orderingNote(QStringLiteral("n%1").arg((i * 17) % 23), titles.at(i % titles.size()),
                                  times.at(i % times.size()), times.at((i * 3) % times.size())));
    return notes;
}

const VaultNoteSortMode orderingSortedModes[] = {
    VaultNoteSortMode::nameAscending,      VaultNoteSortMode::nameDescending,    VaultNoteSortMode::dateCreatedNewest,
    VaultNoteSortMode::dateCreatedOldest,  VaultNoteSortMode::dateModifiedNewest, VaultNoteSortMode::dateModifiedOldest};

QStringList orderingIDs(const QList<ProactiveInboxItem>& notes)
{
    QStringList ids;
    for (const ProactiveInboxItem& note : notes)
        ids.append(note.id);
    return ids;
}

} // namespace

class TestVaultNoteOrdering : public QObject
{
    Q_OBJECT
private slots:
    void sortsNotes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        // Input order: d, b, a, c, e.
        QTest::newRow("list order") << int(VaultNoteSortMode::serverOrder) << QStringList{"d", "b", "a", "c", "e"};
        QTest::newRow("title A-Z") << int(VaultNoteSortMode::nameAscending) << QStringList{"a", "b", "c", "e", "d"};
        QTest::newRow("title Z-A") << int(VaultNoteSortMode::nameDescending) << QStringList{"d", "e", "c", "a", "b"};
        QTest::newRow("created newest") << int(VaultNoteSortMode::dateCreatedNewest) << QStringList{"c", "a", "b", "d", "e"};
        QTest::newRow("created oldest") << int(VaultNoteSortMode::dateCreatedOldest) << QStringList{"d", "e", "a", "b", "c"};
        QTest::newRow("modified newest") << int(VaultNoteSortMode::dateModifiedNewest) << QStringList{"e", "c", "a", "b", "d"};
    }
    void sortsNotes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, expected);
        // a and b: apple / Apple (same title, ids decide; same instant with and without fraction);
        // d: no zone (distant past); e: blank title ("Untitled"), unparseable creation time.
        const QList<ProactiveInboxItem> notes = {
            orderingNote("d", "zebra", "2024-01-01T10:00:00"),
            orderingNote("b", "Apple", "2024-01-02T10:00:00Z"),
            orderingNote("a", "apple", "2024-01-02T12:00:00.000+02:00"),
            orderingNote("c", "Banana", "2024-01-03T10:00:00.5Z", "  "),
            orderingNote("e", "  ", "yesterday", "2025-06-01T00:00:00Z"),
        };
        QCOMPARE(orderingIDs(vaultSortedNotes(notes, VaultNoteSortMode(mode))), expected);
        QVERIFY(vaultSortedNotes({}, VaultNoteSortMode(mode)).isEmpty());
    }

    void titlesSortAsTheCollatorOrdersThem_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("A-Z") << int(VaultNoteSortMode::nameAscending);
        QTest::newRow("Z-A") << int(VaultNoteSortMode::nameDescending);
    }
    void titlesSortAsTheCollatorOrdersThem()
    {
        QFETCH(int, mode);
        // ASCII titles in either case and with punctuation around the letters' places, mixed with
        // titles that are not ASCII, each under several ids.
        const QStringList titles{"apple", "Apple", "APPLE", "apple pie", "Apple_pie", "apple-pie", "[draft]",
                                 "Zebra", "zebra", "_under", "~tilde", "Äpfel", "äpfel", "Éclair", "eclair",
                                 "Straße", "STRASSE", "a1", "A10", "a2", "@home", "`tick", "{brace}", "Ωmega"};
        QList<ProactiveInboxItem> notes;
        for (int copy = 0; copy < 3; ++copy) {
            for (qsizetype i = 0; i < titles.size(); ++i)
                notes.append(orderingNote(QStringLiteral("id-%1-%2").arg((i * 7 + copy * 5) % 31).arg(copy),
                                          titles.at(i), QString()));
        }
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(false);
        const bool descending = mode == int(VaultNoteSortMode::nameDescending);
        QList<ProactiveInboxItem> expected = notes;
        std::stable_sort(expected.begin(), expected.end(), [&](const ProactiveInboxItem& x, const ProactiveInboxItem& y) {
            const int order = collator.compare(x.content, y.content);
            if (order != 0)
                return descending ? order > 0 : order < 0;
            return x.id < y.id;
        });
        const QList<ProactiveInboxItem> sorted = vaultSortedNotes(notes, VaultNoteSortMode(mode));
        QCOMPARE(orderingIDs(sorted), orderingIDs(expected));
        // The order's positions pick the same notes.
        const QList<int> order = vaultSortedNoteOrder(notes, VaultNoteSortMode(mode));
        QStringList picked;
        for (const int at : order)
            picked.append(notes.at(at).id);
        QCOMPARE(picked, orderingIDs(expected));
    }

    void sortKeysAreWorkedOutOncePerKind()
    {
        QList<ProactiveInboxItem> notes;
        for (int i = 0; i < 30; ++i)
            notes.append(orderingNote(QStringLiteral("n%1").arg(i), QStringLiteral("Title %1").arg((i * 7) % 30),
                                      QStringLiteral("2024-01-%1T10:00:00Z").arg(1 + (i * 11) % 28, 2, 10, QLatin1Char('0')),
                                      QStringLiteral("2024-02-%1T10:00:00Z").arg(1 + (i * 13) % 28, 2, 10, QLatin1Char('0'))));
        VaultNoteSortKeys keys(notes);
        const VaultNoteSortMode modes[] = {VaultNoteSortMode::nameAscending,      VaultNoteSortMode::nameDescending,
                                           VaultNoteSortMode::dateCreatedNewest,  VaultNoteSortMode::dateCreatedOldest,
                                           VaultNoteSortMode::dateModifiedNewest, VaultNoteSortMode::dateModifiedOldest,
                                           VaultNoteSortMode::serverOrder};
        const int prepared[] = {1, 1, 2, 2, 3, 3, 3};
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < std::size(modes); ++i) {
                QStringList ids;
                for (const int at : keys.order(modes[i]))
                    ids.append(notes.at(at).id);
                QCOMPARE(ids, orderingIDs(vaultSortedNotes(notes, modes[i])));
                // The second round works nothing out again.
                QCOMPARE(keys.preparedCount(), round == 0 ? prepared[i] : 3);
            }
        }
    }

    void anOrderTurnedAroundIsTheOtherDirectionsSort_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("A-Z, then Z-A") << int(VaultNoteSortMode::nameAscending) << int(VaultNoteSortMode::nameDescending);
        QTest::newRow("Z-A, then A-Z") << int(VaultNoteSortMode::nameDescending) << int(VaultNoteSortMode::nameAscending);
        QTest::newRow("created newest, then oldest")
            << int(VaultNoteSortMode::dateCreatedNewest) << int(VaultNoteSortMode::dateCreatedOldest);
        QTest::newRow("created oldest, then newest")
            << int(VaultNoteSortMode::dateCreatedOldest) << int(VaultNoteSortMode::dateCreatedNewest);
        QTest::newRow("modified newest, then oldest")
            << int(VaultNoteSortMode::dateModifiedNewest) << int(VaultNoteSortMode::dateModifiedOldest);
        QTest::newRow("modified oldest, then newest")
            << int(VaultNoteSortMode::dateModifiedOldest) << int(VaultNoteSortMode::dateModifiedNewest);
    }
    void anOrderTurnedAroundIsTheOtherDirectionsSort()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        // Runs of equal titles and times (case variants, blank and unreadable times, one instant
        // written two ways), ids out of order, and the same id twice with the same keys.
        const QList<ProactiveInboxItem> notes = orderingNotesWithTies();
        VaultNoteSortKeys keys(notes);
        QCOMPARE(keys.order(VaultNoteSortMode(first)), vaultSortedNoteOrder(notes, VaultNoteSortMode(first)));
        QCOMPARE(keys.order(VaultNoteSortMode(second)), vaultSortedNoteOrder(notes, VaultNoteSortMode(second)));
        // The second direction was turned around, not sorted; both are kept from then on.
        QCOMPARE(keys.sortedCount(), 1);
        QCOMPARE(keys.order(VaultNoteSortMode(first)), vaultSortedNoteOrder(notes, VaultNoteSortMode(first)));
        QCOMPARE(keys.sortedCount(), 1);
    }

    void keysMadeAheadOnAWorkerServeTheOtherOrders_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("taken");
        QTest::newRow("list order") << int(VaultNoteSortMode::serverOrder) << 3;
        QTest::newRow("Z-A") << int(VaultNoteSortMode::nameDescending) << 2;
        QTest::newRow("created oldest") << int(VaultNoteSortMode::dateCreatedOldest) << 2;
        QTest::newRow("modified newest") << int(VaultNoteSortMode::dateModifiedNewest) << 2;
    }
    void keysMadeAheadOnAWorkerServeTheOtherOrders()
    {
        QFETCH(int, shown);
        QFETCH(int, taken);
        const QList<ProactiveInboxItem> notes = orderingNotesWithTies();
        VaultNoteSortKeys keys(notes);
        keys.order(VaultNoteSortMode(shown));
        const int prepared = keys.preparedCount();
        const int sorted = keys.sortedCount();
        VaultNoteSortKeys ahead(keys.notes());
        QFuture<void> making = QtConcurrent::run([&ahead, shown] {
            ahead.prepareAhead(VaultNoteSortMode(shown), QLocale(), [] { return false; });
        });
        making.waitForFinished();
        keys.takeAhead(ahead);
        QCOMPARE(keys.takenCount(), taken);
        for (const VaultNoteSortMode mode : orderingSortedModes)
            QCOMPARE(keys.order(mode), vaultSortedNoteOrder(notes, mode));
        // Every order was ready: nothing was worked out or sorted here.
        QCOMPARE(keys.preparedCount(), prepared);
        QCOMPARE(keys.sortedCount(), sorted);
    }

    void keysMadeAheadAreLeftWhenMadeForOtherNotesOrStopped()
    {
        const QList<ProactiveInboxItem> notes = orderingNotesWithTies();
        const auto never = [] { return false; };
        VaultNoteSortKeys keys(notes);
        // The same notes in a list of their own are a newer list.
        VaultNoteSortKeys newer(QList<ProactiveInboxItem>(notes.cbegin(), notes.cend()));
        newer.prepareAhead(VaultNoteSortMode::serverOrder, QLocale(), never);
        QCOMPARE(newer.preparedCount(), 3);
        keys.takeAhead(newer);
        QCOMPARE(keys.takenCount(), 0);
        VaultNoteSortKeys stopped(notes);
        stopped.prepareAhead(VaultNoteSortMode::serverOrder, QLocale(), [] { return true; });
        QCOMPARE(stopped.preparedCount(), 0);
        keys.takeAhead(stopped);
        QCOMPARE(keys.takenCount(), 0);
        // Titles keyed for another locale stay behind; the times are taken.
        const QLocale other(QLocale().language() == QLocale::German ? QLocale::French : QLocale::German);
        VaultNoteSortKeys elsewhere(notes);
        elsewhere.prepareAhead(VaultNoteSortMode::serverOrder, other, never);
        keys.takeAhead(elsewhere);
        QCOMPARE(keys.takenCount(), 2);
        for (const VaultNoteSortMode mode : orderingSortedModes)
            QCOMPARE(keys.order(mode), vaultSortedNoteOrder(notes, mode));
        QCOMPARE(keys.preparedCount(), 1);
    }

    void orderedNotesPickFromTheirList()
    {
        const QList<ProactiveInboxItem> notes{orderingNote("a", "A", {}), orderingNote("b", "B", {}),
                                              orderingNote("c", "C", {})};
        const VaultOrderedNotes listed(notes);
        QCOMPARE(orderingIDs(listed.toList()), QStringList({"a", "b", "c"}));
        // In their own order the list itself is handed back, not a copy.
        QCOMPARE(listed.toList().constData(), notes.constData());
        const VaultOrderedNotes picked(notes, {2, 0});
        QCOMPARE(picked.size(), 2);
        QCOMPARE(picked.at(0).id, QStringLiteral("c"));
        QCOMPARE(picked.positionAt(1), 0);
        QCOMPARE(orderingIDs(picked.toList()), QStringList({"c", "a"}));
        QVERIFY(picked.isSameAs(picked));
        QVERIFY(!picked.isSameAs(VaultOrderedNotes(notes, {2, 0})));
        QVERIFY(!listed.isSameAs(VaultOrderedNotes(notes)));
        QVERIFY(VaultOrderedNotes().toList().isEmpty());
    }

    void parsesSortDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("millis");
        QTest::newRow("zulu") << "2024-03-01T12:00:00Z" << qint64(1709294400000);
        QTest::newRow("offset") << " 2024-03-01T14:00:00+02:00\n" << qint64(1709294400000);
        QTest::newRow("fraction") << "2024-03-01T12:00:00.250Z" << qint64(1709294400250);
        QTest::newRow("no zone") << "2024-03-01T12:00:00" << qint64(-1);
        QTest::newRow("blank") << "   " << qint64(-1);
        QTest::newRow("date only") << "2024-03-01" << qint64(-1);
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << qint64(1709164800000);
        QTest::newRow("no leap day") << "2023-02-29T00:00:00Z" << qint64(-1);
        QTest::newRow("century leap day") << "2000-02-29T00:00:00Z" << qint64(951782400000);
        QTest::newRow("century without one") << "1900-02-29T00:00:00Z" << qint64(-1);
        QTest::newRow("year zero") << "0000-01-01T00:00:00Z" << qint64(-1);
        QTest::newRow("before 1970") << "1969-12-31T23:59:58Z" << qint64(-2000);
        QTest::newRow("negative offset") << "2024-03-01T07:30:00-04:30" << qint64(1709294400000);
        QTest::newRow("long fraction") << "2024-03-01T12:00:00.123456Z" << qint64(1709294400123);
        QTest::newRow("hour 24") << "2024-03-01T24:00:00Z" << qint64(-1);
        QTest::newRow("second 60") << "2024-03-01T12:00:60Z" << qint64(-1);
        QTest::newRow("offset hour 24") << "2024-03-01T12:00:00+24:00" << qint64(-1);
        QTest::newRow("month 13") << "2024-13-01T12:00:00Z" << qint64(-1);
        QTest::newRow("day 31 of April") << "2024-04-31T12:00:00Z" << qint64(-1);
        QTest::newRow("Arabic-Indic digits") << "\u0662\u0660\u0662\u0664-03-01T12:00:00Z" << qint64(-1);
    }
    void parsesSortDates()
    {
        QFETCH(QString, text);
        QFETCH(qint64, millis);
        const QDateTime date = vaultSortDate(text);
        QCOMPARE(date.isValid() ? date.toMSecsSinceEpoch() : qint64(-1), millis);
    }

    void sortDatesAgreeWithQtOverTheCalendar()
    {
        // Every 37th day over eight centuries, at several zones, as Qt reads the same texts.
        const QDate first(1601, 1, 1);
        for (QDate day = first; day.year() < 2400; day = day.addDays(37)) {
            for (const char* rest : {"T00:00:00Z", "T23:59:59.5+13:45", "T12:34:56.789-09:30"}) {
                const QString text = day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(rest);
                const QDateTime expected = QDateTime::fromString(text, Qt::ISODateWithMs);
                QVERIFY2(expected.isValid(), qPrintable(text));
                QCOMPARE(vaultSortDate(text).toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
            }
        }
    }

    void sortsProjects()
    {
        CaptureProject a{QStringLiteral("a"), QStringLiteral("beta"), {}, {}, QStringLiteral("2024-01-01T00:00:00Z"), {}, {}};
        CaptureProject b{QStringLiteral("b"), QStringLiteral("Alpha"), {}, {}, QStringLiteral("2024-02-01T00:00:00Z"),
                         QStringLiteral("2024-03-01T00:00:00Z"), {}};
        const QList<CaptureProject> projects = {a, b};
        QCOMPARE(vaultSortedProjects(projects, VaultProjectSortMode::manual).first().id, QStringLiteral("a"));
        QCOMPARE(vaultSortedProjects(projects, VaultProjectSortMode::nameAscending).first().id, QStringLiteral("b"));
        QCOMPARE(vaultSortedProjects(projects, VaultProjectSortMode::dateCreatedOldest).first().id, QStringLiteral("a"));
        // No modification time is the distant past, whatever the creation time.
        QCOMPARE(vaultSortedProjects(projects, VaultProjectSortMode::dateModifiedOldest).first().id, QStringLiteral("a"));
    }

    void sessionMigratesTheStoredLayout_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("split");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("written");
        QTest::newRow("nothing") << QVariant() << QVariant() << int(VaultNoteEditorLayout::rich) << "rich";
        QTest::newRow("source") << QVariant("source") << QVariant() << int(VaultNoteEditorLayout::source) << "source";
        QTest::newRow("split source only") << QVariant("split") << QVariant("sourceOnly")
                                           << int(VaultNoteEditorLayout::source) << "source";
        QTest::newRow("split both") << QVariant("split") << QVariant("both") << int(VaultNoteEditorLayout::rich) << "rich";
        QTest::newRow("plain") << QVariant("plain") << QVariant() << int(VaultNoteEditorLayout::rich) << "rich";
        QTest::newRow("Source") << QVariant("Source") << QVariant() << int(VaultNoteEditorLayout::rich) << "rich";
    }
    void sessionMigratesTheStoredLayout()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, split);
        QFETCH(int, layout);
        QFETCH(QString, written);
        UserDefaults& defaults = UserDefaults::standard();
        defaults.remove(QString::fromLatin1(VaultWorkspaceSession::editorLayoutKey));
        defaults.remove(QString::fromLatin1(VaultWorkspaceSession::markdownSplitVisibilityKey));
        if (stored.isValid())
            defaults.setValue(QString::fromLatin1(VaultWorkspaceSession::editorLayoutKey), stored);
        if (split.isValid())
            defaults.setValue(QString::fromLatin1(VaultWorkspaceSession::markdownSplitVisibilityKey), split);
        VaultWorkspaceSession session;
        QCOMPARE(int(session.vaultNoteEditorLayout()), layout);
        QCOMPARE(defaults.stringValue(QString::fromLatin1(VaultWorkspaceSession::editorLayoutKey)), written);
    }

    void sessionStoresSortModesAndMatchesFolders()
    {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setValue(QString::fromLatin1(VaultWorkspaceSession::noteSortKey), QStringLiteral("NameAscending"));
        VaultWorkspaceSession session;
        QCOMPARE(session.vaultNoteSortMode(), VaultNoteSortMode::serverOrder);
        session.setVaultNoteSortMode(VaultNoteSortMode::dateModifiedNewest);
        QCOMPARE(defaults.stringValue(QString::fromLatin1(VaultWorkspaceSession::noteSortKey)),
                 QStringLiteral("dateModifiedNewest"));
        ProactiveInboxItem note;
        note.section = QStringLiteral("/a/b/");
        QVERIFY(session.noteMatchesSelectedFolder(note));
        session.setSelectedProjectID(QStringLiteral("p"));
        session.setSelectedVaultFolderPath(QStringLiteral("a/b"));
        QVERIFY(session.noteMatchesSelectedFolder(note));
        note.section = QStringLiteral("a/b/c");
        QVERIFY(!session.noteMatchesSelectedFolder(note));
        note.section = QStringLiteral("A/b");
        QVERIFY(!session.noteMatchesSelectedFolder(note));
        session.setNewVaultFolderName(QStringLiteral("left over"));
        session.presentNewVaultFolderSheet(QStringLiteral("p"), QStringLiteral("a"));
        QCOMPARE(session.newVaultFolderName(), QString());
        QVERIFY(session.showNewVaultFolderSheet());
        QCOMPARE(session.saveStatus(), VaultWorkspaceSession::savedLabel());
    }
};

KAVO_TEST(TestVaultNoteOrdering)
#include "TestVaultNoteOrdering.moc"
