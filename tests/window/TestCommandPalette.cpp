#include "support/AccessibilityEar.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/CommandPaletteRanking.h"
#include "window/CommandPaletteView.h"
#include "window/ConversationDates.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QTest>
#include <QTimeZone>

namespace {

PaletteAction commandPaletteAction(const QString& id, const QString& title, const QStringList& keywords,
                                   const std::optional<QString>& subtitle = std::nullopt)
{
    return PaletteAction{id, title, subtitle, QStringLiteral("gearshape"), keywords, std::nullopt, {}};
}

Conversation commandPaletteConversation(const QString& id, const QString& title)
{
    return Conversation{id, title, QStringLiteral("2026-03-01T10:00:00Z")};
}

QStringList commandPaletteIDs(const QList<PaletteItem>& items)
{
    QStringList ids;
    for (const PaletteItem& item : items)
        ids << item.id();
    return ids;
}

// Shows the palette active, its search field holding the keys, as a screen reader meets it.
bool showWithTheKeysInTheField(CommandPaletteView& palette)
{
    palette.show();
    palette.activateWindow();
    if (!QTest::qWaitForWindowActive(&palette))
        return false;
    palette.searchField()->setFocus();
    return QTest::qWaitFor([&] { return palette.searchField()->hasFocus(); });
}

} // namespace

// The palette's ranking, its keys and its look.
class TestCommandPalette : public QObject
{
    Q_OBJECT
private slots:
    void scores_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: no match
        QTest::newRow("first word") << "new" << "new conversation new chat" << 1000;
        QTest::newRow("two characters in") << "ip" << "a trip" << 1000 - 4;
        QTest::newRow("in order letters") << "nwc" << "new conversation" << 203;
        QTest::newRow("missing") << "xyz" << "new conversation" << -1;
        QTest::newRow("accent not folded") << QStringLiteral("cafe") << QStringLiteral("caf\u00e9") << -1;
        QTest::newRow("precomposed finds decomposed") << QStringLiteral("caf\u00e9") << QStringLiteral("cafe\u0301 noir")
                                                      << 1000;
        QTest::newRow("decomposed finds precomposed") << QStringLiteral("e\u0301") << QStringLiteral("caf\u00e9") << 997;
        QTest::newRow("graphemes before the match") << "x" << QStringLiteral("\U0001F468\u200D\U0001F469 x") << 998;
        QTest::newRow("in order over graphemes") << QStringLiteral("\u00e9z") << QStringLiteral("e\u0301 a z") << 202;
        QTest::newRow("far match below in order") << "ab" << QString(900, QLatin1Char('.')) + "ab" << 100;
    }

    void scores()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(int, expected);
        const std::optional<int> score = CommandPaletteRanking::score(query, text);
        QCOMPARE(score.value_or(-1), expected);
    }

    void ranking()
    {
        const QList<PaletteAction> actions{
            commandPaletteAction("search-all", "Search All Conversations", {"search", "find"}, QStringLiteral("Full-text")),
            commandPaletteAction("new-conversation", "New Conversation", {"new", "chat"}),
            commandPaletteAction("new-folder", "New Folder", {"folder"}),
            commandPaletteAction("activity", "Toggle Activity Inspector", {"trust"}, QStringLiteral("unique subtitle")),
        };
        QList<Conversation> conversations;
        conversations << commandPaletteConversation("c1", "A new plan") << commandPaletteConversation("c2", "")
                      << commandPaletteConversation("c3", "News");
        for (int i = 0; i < 300; ++i)
            conversations << commandPaletteConversation(QStringLiteral("m%1").arg(i), QStringLiteral("Many %1").arg(i));

        // Blank query: everything in candidate order, uncut, up to 200 conversations.
        const QList<PaletteItem> all = CommandPaletteRanking::rankedItems(actions, conversations, QStringLiteral(" \t"));
        QCOMPARE(all.size(), 4 + 200);
        QCOMPARE(all.first().id(), QStringLiteral("action:search-all"));
        QCOMPARE(all.last().id(), QStringLiteral("convo:m196"));

        // Ties keep table order; actions before conversations; case is ignored.
        QCOMPARE(commandPaletteIDs(CommandPaletteRanking::rankedItems(actions, conversations, QStringLiteral("NEW"))),
                 (QStringList{"action:new-conversation", "action:new-folder", "convo:c3", "convo:c1"}));
        // Keywords are searched, subtitles are not; empty titles are never found.
        QCOMPARE(commandPaletteIDs(CommandPaletteRanking::rankedItems(actions, conversations, QStringLiteral("trust"))),
                 QStringList{"action:activity"});
        QVERIFY(CommandPaletteRanking::rankedItems(actions, conversations, QStringLiteral("unique")).isEmpty());
        QVERIFY(CommandPaletteRanking::rankedItems(actions, conversations, QStringLiteral("c2")).isEmpty());
        // At most 60 ranked rows; the 201st conversation is never listed.
        const QList<PaletteItem> many = CommandPaletteRanking::rankedItems(actions, conversations, QStringLiteral("many"));
        QCOMPARE(many.size(), CommandPaletteRanking::maximumRankedRows);
        QVERIFY(CommandPaletteRanking::rankedItems(actions, conversations, QStringLiteral("many 250")).isEmpty());
        // An empty title shows the id.
        QCOMPARE(all.at(5).title(), QStringLiteral("c2"));
        // A conversation's creation time reads as the conversation list words it.
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
        const QDateTime created(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
        QCOMPARE(all.at(4).subtitle(now), std::optional<QString>(relativeConversationDateLabel(created, now)));
        QVERIFY(!all.at(4).subtitle(now)->contains(QLatin1Char('T')));
        QCOMPARE(all.at(4).badge(), QStringLiteral("Chat"));
        QCOMPARE(all.at(1).subtitle(), std::nullopt);
    }

    void keysMoveWrapActivateAndClose()
    {
        QStringList ran;
        QStringList opened;
        QList<PaletteAction> actions{commandPaletteAction("one", "One", {}), commandPaletteAction("two", "Two", {})};
        for (PaletteAction& action : actions) {
            const QString id = action.id;
            action.run = [&ran, id] { ran << id; };
        }
        int dismissed = 0;
        CommandPaletteView palette({commandPaletteConversation("c1", "Trip")}, actions,
                                   [&opened](const Conversation& conversation) { opened << conversation.threadID; },
                                   [](const PaletteAction& action) { action.run(); });
        palette.dismiss = [&dismissed] { ++dismissed; };
        palette.show();
        QCOMPARE(palette.countLabel()->text(), QStringLiteral("3 matches"));
        QTest::keyClick(palette.searchField(), Qt::Key_Up);
        QCOMPARE(palette.selectedIndex(), 2); // wraps to the last row
        QTest::keyClick(palette.searchField(), Qt::Key_Down);
        QCOMPARE(palette.selectedIndex(), 0);
        QTest::keyClick(palette.searchField(), Qt::Key_Down);
        QTest::keyClicks(palette.searchField(), QStringLiteral("t"));
        QCOMPARE(palette.selectedIndex(), 0); // every keystroke highlights the best row
        QCOMPARE(palette.filteredItems().size(), 2);
        QTest::keyClick(palette.searchField(), Qt::Key_Down);
        QTest::keyClick(palette.searchField(), Qt::Key_Return);
        QCOMPARE(opened, QStringList{"c1"});
        QCOMPARE(dismissed, 1);

        palette.setQuery(QStringLiteral("zzz"));
        QVERIFY(palette.showsEmptyState());
        QCOMPARE(palette.countLabel()->text(), QStringLiteral("0 matches"));
        QTest::keyClick(palette.searchField(), Qt::Key_Down);
        QTest::keyClick(palette.searchField(), Qt::Key_Enter);
        QCOMPARE(dismissed, 1); // nothing to run: stays open
        palette.setQuery(QStringLiteral("two"));
        QCOMPARE(palette.countLabel()->text(), QStringLiteral("1 match"));
        QVERIFY(palette.clearButton()->isVisibleTo(&palette));
        QTest::keyClick(palette.searchField(), Qt::Key_Escape);
        QCOMPARE(dismissed, 2);
        QVERIFY(ran.isEmpty());
        // A click runs its row at once.
        palette.setQuery(QString());
        const QRect second = palette.resultList()->visualRect(palette.resultList()->model()->index(1, 0));
        QTest::mouseClick(palette.resultList()->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(ran, QStringList{"two"});
    }

    // Typed into, the palette tells a screen reader of its best row only when another row takes
    // that place (typing itself is heard as typing), as the row the field selects: never as the
    // focus, which stays the field's. A row told of is still there when the reader asks after it,
    // whatever was typed next.
    void aRowIsHeardOnlyWhenTypingChangesIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("the best row changing") << QStringLiteral("open b") << QStringList{"Open Board"};
        QTest::newRow("another row best from the first key on") << QStringLiteral("please answer") << QStringList{"Please answer"};
        QTest::newRow("the first row staying best") << QStringLiteral("open a") << QStringList{};
    }

    void aRowIsHeardOnlyWhenTypingChangesIt()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, heard);
        QList<PaletteAction> actions{commandPaletteAction("open-a", "Open Activity", {}),
                                     commandPaletteAction("open-b", "Open Board", {}),
                                     commandPaletteAction("open-c", "Open Calendar", {}),
                                     commandPaletteAction("answer", "Please answer", {})};
        CommandPaletteView palette({commandPaletteConversation("c1", "Opening night")}, actions, {}, {});
        QVERIFY(showWithTheKeysInTheField(palette));
        AccessibilityEar ear;
        QTest::keyClicks(palette.searchField(), typed);
        QStringList names;
        for (const AccessibilityEar::Heard& row : ear.selectedRows()) {
            QVERIFY2(!AccessibilityEar::isGone(row), qPrintable(row.name));
            QCOMPARE(row.role, QAccessible::ListItem);
            names << row.name;
        }
        QCOMPARE(names, heard);
        // Arrowing tells each row it moves to, as selected.
        ear.clear();
        QTest::keyClick(palette.searchField(), Qt::Key_Up);
        const QList<AccessibilityEar::Heard> arrowed = ear.selectedRows();
        QCOMPARE(arrowed.size(), palette.filteredItems().size() > 1 ? 1 : 0);
        if (!arrowed.isEmpty())
            QCOMPARE(arrowed.constFirst().name, palette.filteredItems().constLast().title());
        QCOMPARE(QApplication::focusWidget(), palette.searchField());
    }

    // While the keys are in the field no row is told as the focus: a reader would hear a row it is
    // not on. Typing, arrowing, and the rows all going ("No matches", told once) and coming back.
    void noRowIsHeardAsTheFocusWhileTheFieldHasTheKeys()
    {
        QList<PaletteAction> actions{commandPaletteAction("new-conversation", "New Conversation", {"new", "chat"}),
                                     commandPaletteAction("open-knowledge", "Open Knowledge", {"knowledge", "library"})};
        CommandPaletteView palette({}, actions, {}, {});
        QVERIFY(showWithTheKeysInTheField(palette));
        AccessibilityEar ear;
        QTest::keyClicks(palette.searchField(), QStringLiteral("k"));
        QCOMPARE(ear.selectedRows().size(), 1);
        QCOMPARE(ear.selectedRows().constLast().name, QStringLiteral("Open Knowledge"));
        QTest::keyClicks(palette.searchField(), QStringLiteral("anban"));
        QVERIFY(palette.showsEmptyState());
        // That nothing matches is told once, as the last row goes, the keys staying in the field.
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().constLast().name, QStringLiteral("No matches"));
        QCOMPARE(QApplication::focusWidget(), palette.searchField());
        // Arrows with nothing to move to tell nothing; a row coming back is told again.
        QTest::keyClick(palette.searchField(), Qt::Key_Down);
        QCOMPARE(ear.selectedRows().size(), 1);
        palette.setQuery(QStringLiteral("know"));
        QCOMPARE(ear.selectedRows().size(), 2);
        QCOMPARE(ear.selectedRows().constLast().name, QStringLiteral("Open Knowledge"));
        palette.setQuery(QString());
        QTest::keyClick(palette.searchField(), Qt::Key_Down);
        QCOMPARE(ear.selectedRows().constLast().name, QStringLiteral("Open Knowledge"));
        QCOMPARE(ear.ofType(QAccessible::Focus).size(), 0);
    }

    void renders_data() { addAppearanceRows(); }

    void renders()
    {
        const RowAppearance look;
        QList<PaletteAction> actions{
            PaletteAction{"new-conversation", "New Conversation", QStringLiteral("Start a fresh thread"),
                          "square.and.pencil", {"new"}, QStringLiteral("Ctrl+N"), {}},
            PaletteAction{"search-all", "Search All Conversations", QStringLiteral("Full-text search across every chat"),
                          "text.magnifyingglass", {"search"}, QStringLiteral("Ctrl+Shift+F"), {}},
            PaletteAction{"toggle-terminal", "Toggle Terminal", std::nullopt, "terminal", {"terminal"}, std::nullopt, {}},
        };
        CommandPaletteView palette({commandPaletteConversation("c1", "Planning the May trip")}, actions, {}, {});
        palette.show();
        QTest::keyClick(palette.searchField(), Qt::Key_Down);
        QVERIFY(palette.grab().save(shotPath("command-palette-" + look.suffix())));
        palette.setQuery(QStringLiteral("nothing here"));
        QVERIFY(palette.grab().save(shotPath("command-palette-empty-" + look.suffix())));
    }
};

KAVO_TEST(TestCommandPalette)
#include "TestCommandPalette.moc"
