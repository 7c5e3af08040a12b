#include "app/DisplayWindowItem.h"
#include "platform/UserDefaults.h"
#include "results/ResultsSession.h"
#include "results/ResultsSidebarRules.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

// The catalog sidebar's texts and selection rules.
class TestResultsSidebarRules : public QObject
{
    Q_OBJECT
private:
    static QStringList split(const QString& text) { return text.isEmpty() ? QStringList() : text.split(u','); }
    static QString joined(const QSet<QString>& set)
    {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list.join(u',');
    }

private slots:
    void relativeDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fractional") << "2026-03-10T10:59:59.500Z" << "1 hour ago";
        QTest::newRow("whole seconds") << "2026-03-10T09:00:00Z" << "3 hours ago";
        QTest::newRow("offset") << "2026-03-10T13:30:00+02:00" << "30 minutes ago";
        QTest::newRow("yesterday") << "2026-03-09T10:00:00Z" << "yesterday";
        QTest::newRow("days") << "2026-03-06T12:00:00Z" << "4 days ago";
        QTest::newRow("last week") << "2026-03-01T12:00:00Z" << "last week";
        QTest::newRow("months") << "2025-12-01T12:00:00Z" << "3 months ago";
        QTest::newRow("future") << "2026-03-10T15:00:00Z" << "in 3 hours";
        QTest::newRow("now") << "2026-03-10T11:59:40Z" << "now";
        QTest::newRow("no zone") << "2026-03-10T11:00:00" << "2026-03-10T11:00:00";
        QTest::newRow("words") << "last tuesday" << "last tuesday";
    }

    void relativeDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        QCOMPARE(ResultsSidebarRules::relativeDate(text, now), expected);
    }

    void revisionSymbol_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("html") << "html" << "doc.richtext";
        QTest::newRow("video") << "video" << "film";
        QTest::newRow("text") << "text" << "doc.text";
        QTest::newRow("markdown") << "markdown" << "doc.plaintext";
        QTest::newRow("upper case") << "HTML" << "photo";
        QTest::newRow("image") << "image" << "photo";
    }

    void revisionSymbol()
    {
        QFETCH(QString, type);
        QFETCH(QString, symbol);
        QCOMPARE(ResultsSidebarRules::revisionSymbol(type), symbol);
    }

    void subtitleAndLabel_data()
    {
        QTest::addColumn<qint64>("latest");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("updatedAt");
        QTest::addColumn<bool>("thisChat");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<bool>("unseen");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("label");
        QTest::newRow("latest not count") << qint64(5) << qint64(3) << "" << false << false << false << "Rev 5"
                                          << "Plan, Rev 5";
        QTest::newRow("no revisions dated") << qint64(0) << qint64(0) << "2026-03-09T12:00:00Z" << true << true << true
                                            << "No revisions · yesterday"
                                            << "Plan, No revisions · yesterday, This chat, Selected, New result";
        QTest::newRow("stored date") << qint64(2) << qint64(2) << "soon" << false << true << false << "Rev 2 · soon"
                                     << "Plan, Rev 2 · soon, Selected";
    }

    void subtitleAndLabel()
    {
        QFETCH(qint64, latest);
        QFETCH(qint64, count);
        QFETCH(QString, updatedAt);
        QFETCH(bool, thisChat);
        QFETCH(bool, highlighted);
        QFETCH(bool, unseen);
        QFETCH(QString, subtitle);
        QFETCH(QString, label);
        ResultsProjectSummary project{"p", "t", "Plan", latest, count, updatedAt};
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        QCOMPARE(ResultsSidebarRules::projectSubtitle(project, now), subtitle);
        QCOMPARE(ResultsSidebarRules::projectAccessibilityLabel(project, subtitle, thisChat, highlighted, unseen), label);
    }

    void countLines()
    {
        QCOMPARE(ResultsSidebarRules::countLine(50, 55, false), QStringLiteral("Showing 50 of 55"));
        QCOMPARE(ResultsSidebarRules::countAccessibilityLabel(50, 55, false), QStringLiteral("Showing 50 of 55 results"));
        QCOMPARE(ResultsSidebarRules::countLine(3, 3, true), QStringLiteral("Showing 3 of 3 matches"));
        QCOMPARE(ResultsSidebarRules::countAccessibilityLabel(3, 3, true), QStringLiteral("Showing 3 of 3 matches"));
    }

    void deleteTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("revisions");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("message");
        QTest::newRow("several") << 2 << "" << qint64(0) << "Permanently delete 2 results?"
                                 << "This removes 2 results from disk. This cannot be undone.";
        QTest::newRow("several revisions") << 1 << "Plan" << qint64(3) << "Permanently delete this result?"
                                           << "This removes all 3 revisions in \u201CPlan\u201D. This cannot be undone.";
        QTest::newRow("one revision") << 1 << "Plan" << qint64(1) << "Permanently delete this result?"
                                      << "This removes \u201CPlan\u201D from Results. This cannot be undone.";
        QTest::newRow("unknown") << 1 << "" << qint64(0) << "Permanently delete this result?"
                                 << "This removes the result from disk. This cannot be undone.";
    }

    void deleteTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(qint64, revisions);
        QFETCH(QString, heading);
        QFETCH(QString, message);
        QCOMPARE(ResultsSidebarRules::deleteConfirmationTitle(count), heading);
        QCOMPARE(ResultsSidebarRules::deleteConfirmationMessage(count, title, revisions), message);
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("multi");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("command");
        QTest::addColumn<QString>("expectedMulti");
        QTest::addColumn<QString>("expectedAnchor");
        QTest::addColumn<QString>("expectedSelection");

        QTest::newRow("plain") << "a,c" << "a" << "d" << false << false << "d" << "d" << "d";
        QTest::newRow("shift range") << "b" << "b" << "e" << true << false << "b,c,d,e" << "b" << "e";
        QTest::newRow("shift backwards") << "b,c,d,e" << "b" << "a" << true << false << "a,b" << "b" << "a";
        QTest::newRow("shift command adds") << "e" << "b" << "c" << true << true << "b,c,e" << "b" << "c";
        QTest::newRow("shift without anchor") << "" << "" << "c" << true << false << "c" << "c" << "c";
        QTest::newRow("shift anchor unloaded") << "x" << "x" << "c" << true << true << "c,x" << "c" << "c";
        QTest::newRow("command adds") << "a" << "a" << "c" << false << true << "a,c" << "c" << "c";
        QTest::newRow("command only member") << "c" << "c" << "c" << false << true << "c" << "c" << "c";
        QTest::newRow("command removes anchor") << "a,b,c" << "b" << "b" << false << true << "a,c" << "b" << "a";
        QTest::newRow("command removes other") << "a,b,c" << "a" << "c" << false << true << "a,b" << "c" << "a";
    }

    void clicks()
    {
        QFETCH(QString, multi);
        QFETCH(QString, anchor);
        QFETCH(QString, clicked);
        QFETCH(bool, shift);
        QFETCH(bool, command);
        QFETCH(QString, expectedMulti);
        QFETCH(QString, expectedAnchor);
        QFETCH(QString, expectedSelection);

        ResultsSidebarRules::Selection selection;
        const QStringList members = split(multi);
        selection.multi = QSet<QString>(members.cbegin(), members.cend());
        if (!anchor.isEmpty())
            selection.anchor = anchor;
        selection.click(clicked, shift, command, {"a", "b", "c", "d", "e"});
        QCOMPARE(joined(selection.multi), expectedMulti);
        QCOMPARE(selection.anchor.value_or(QString()), expectedAnchor);
        QCOMPARE(selection.selection.value_or(QString()), expectedSelection);
    }

    void deleteTargetsAndFollowing()
    {
        ResultsSidebarRules::Selection selection;
        selection.multi = {"e", "b", "x", "c"};
        const QStringList order{"a", "b", "c", "d", "e"};
        QCOMPARE(selection.deleteTargets("c", order), QStringList({"b", "c", "e"}));
        QCOMPARE(selection.deleteTargets("d", order), QStringList({"d"}));

        // A selection of several rows survives a change of the project in view.
        selection.follow(QStringLiteral("d"));
        QCOMPARE(selection.multi.size(), 4);
        QCOMPARE(selection.selection, std::optional<QString>("d"));
        // A single row is replaced by the project in view.
        selection.multi = {"a"};
        selection.follow(QStringLiteral("d"));
        QCOMPARE(joined(selection.multi), QStringLiteral("d"));
        QCOMPARE(selection.anchor, std::optional<QString>("d"));
        selection.multi.clear();
        selection.follow(QStringLiteral("b"));
        QCOMPARE(joined(selection.multi), QStringLiteral("b"));
        // Nothing in view: a single row goes with the result it showed, several picked rows stay.
        selection.follow(std::nullopt);
        QVERIFY(!selection.selection);
        QVERIFY(selection.multi.isEmpty());
        QVERIFY(!selection.anchor);
        selection.multi = {"a", "c"};
        selection.anchor = QStringLiteral("a");
        selection.follow(std::nullopt);
        QVERIFY(!selection.selection);
        QCOMPARE(selection.multi.size(), 2);
        QCOMPARE(selection.anchor, std::optional<QString>("a"));
    }

    void outlines()
    {
        QVERIFY(!ResultsSidebarRules::hasOutline({"p", "t", "T", 1, 1, ""}, 0));
        QVERIFY(ResultsSidebarRules::hasOutline({"p", "t", "T", 2, 2, ""}, 0));
        QVERIFY(ResultsSidebarRules::hasOutline({"p", "t", "T", 1, 1, ""}, 2));
    }

    void pendingSaveTexts()
    {
        QTemporaryDir folder;
        UserDefaults store(folder.filePath("defaults.json"));
        ResultsSession session(store, nullptr);
        QVERIFY(!ResultsSidebarRules::hasPendingSave(session));
        QCOMPARE(ResultsSidebarRules::pendingSaveTitle(session), QStringLiteral("Generated page"));
        QCOMPARE(ResultsSidebarRules::pendingSaveSubtitle(session), QStringLiteral("HTML from chat"));
    }
};

KAVO_TEST(TestResultsSidebarRules)
#include "TestResultsSidebarRules.moc"
