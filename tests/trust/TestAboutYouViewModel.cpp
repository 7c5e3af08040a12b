#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "trust/AboutYouViewModel.h"
#include "AboutYouTestSupport.h"
#include "TrustTestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace TrustTestSupport;

namespace {

const char kAboutYouSampleProfile[] = "# About You\n\n## Work\n- Writes C++\n- Ships on Fridays\n\n## Home\n- Has a cat\n";

QString lockedText()
{
    return QStringLiteral("About You locked. Unlock it again to keep going.");
}

} // namespace

// The About You view model against the stand-in: unlock, load, edits, saves, verdicts, the idle
// lock on a moved clock, and replies that come back after a lock.
class TestAboutYouViewModel : public QObject
{
    Q_OBJECT
private:
    // An unlocked model on a stand-in that holds the sample profile.
    static bool unlocked(AboutYouTestScope& scope, AboutYouStandin& standin, AboutYouViewModel& model)
    {
        if (!standin.start())
            return false;
        model.setBackend(&standin.endpoint);
        scope.authenticator->answers = {true, true};
        const AboutYouClient client = *AboutYouClient::forEndpoint(&standin.endpoint);
        runAboutYou(AboutYouAuthSession::shared().unlock(CancelToken(), client));
        const QString ticket = AboutYouAuthSession::shared().currentTicket().value_or(QString());
        runAboutYou(client.saveDocument(CancelToken(), QString::fromUtf8(kAboutYouSampleProfile), ticket));
        AboutYouAuthSession::shared().lock(std::nullopt);
        runAboutYou(model.unlock());
        return model.phase() == AboutYouViewModel::Phase::ready;
    }

    static const AboutYouDocument::Section& section(const AboutYouViewModel& model, const QString& heading)
    {
        for (const AboutYouDocument::Section& s : model.document().sections) {
            if (s.heading == heading)
                return s;
        }
        static const AboutYouDocument::Section none;
        return none;
    }

private slots:
    void unlockWithoutBackendOrOwner()
    {
        AboutYouTestScope scope;
        AboutYouViewModel model;
        StaticBackendEndpoint idle;
        model.setBackend(&idle);
        QSignalSpy phases(&model, &AboutYouViewModel::phaseChanged);
        runAboutYou(model.unlock());
        QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("Kavo isn't running yet.")));
        QCOMPARE(phases.count(), 0);
        QVERIFY(scope.authenticator->reasons.isEmpty());

        // A cancelled password check clears the earlier message and says nothing.
        ScriptedHttpServer server;
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        model.setBackend(&endpoint);
        scope.authenticator->answers = {false};
        runAboutYou(model.unlock());
        QCOMPARE(model.phase(), AboutYouViewModel::Phase::locked);
        QVERIFY(!model.errorMessage());
        QCOMPARE(phases.count(), 2);
        // Where no password can be asked for, the reason is shown.
        scope.authenticator->available = false;
        runAboutYou(model.unlock());
        QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("Couldn't verify it's you.")));
        QVERIFY(server.requests.isEmpty());
    }

    void unlockLoadsEverything()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        AboutYouViewModel model;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        for (int i = 0; i < 14; ++i)
            QVERIFY(standin.seed("test/about_you/recent", qPrintable(QStringLiteral("{'text':'Fact %1','section':'Facts'}").arg(i))));
        QVERIFY(standin.seed("test/about_you/recent", "{'text':'Works at home','section':'Work'}"));
        QVERIFY(standin.seed("test/about_you/recent", "{'text':'works at home','section':'Life'}"));
        QVERIFY(standin.seed("test/about_you/correction", "{'id':'c1','subject':'home','corrected_fact':'Lives in Oslo'}"));
        model.setBackend(&standin.endpoint);
        QSignalSpy phases(&model, &AboutYouViewModel::phaseChanged);
        scope.authenticator->answers = {true};
        runAboutYou(model.unlock());
        QCOMPARE(model.phase(), AboutYouViewModel::Phase::ready);
        QCOMPARE(phases.count(), 3); // unlocking, loading, ready
        QCOMPARE(model.recent().size(), 12);
        QCOMPARE(model.overlapClusters().size(), 1);
        QCOMPARE(model.overlapClusters().first().id(), QStringLiteral("Works at home|works at home"));
        QCOMPARE(model.corrections().size(), 1);
        QCOMPARE(section(model, QStringLiteral("Facts")).items.size(), 14);
        QVERIFY(model.rawMarkdown().contains(QStringLiteral("## Work")));
        QVERIFY(model.idleTimerActive());

        // Withdrawing the correction drops it without a reload.
        QSignalSpy documents(&model, &AboutYouViewModel::documentChanged);
        runAboutYou(model.removeCorrection(model.corrections().first()));
        QVERIFY(model.corrections().isEmpty());
        QCOMPARE(model.statusMessage(), std::optional<QString>(QStringLiteral("Removed.")));
        QCOMPARE(documents.count(), 0);

        // Locking empties everything but the error.
        model.lock();
        QCOMPARE(model.phase(), AboutYouViewModel::Phase::locked);
        QVERIFY(model.document() == AboutYouDocument::empty());
        QVERIFY(model.recent().isEmpty() && model.overlapClusters().isEmpty() && model.rawMarkdown().isEmpty());
        QVERIFY(!model.statusMessage());
        QVERIFY(!AboutYouAuthSession::shared().currentTicket());
    }

    void failedListsAndLockedDocument_data()
    {
        QTest::addColumn<int>("documentStatus");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("message");
        QTest::newRow("lists fail") << 200 << int(AboutYouViewModel::Phase::ready) << QString();
        QTest::newRow("document 401") << 401 << int(AboutYouViewModel::Phase::locked) << lockedText();
        QTest::newRow("document 500") << 500 << int(AboutYouViewModel::Phase::ready) << QStringLiteral("Disk full");
    }
    void failedListsAndLockedDocument()
    {
        QFETCH(int, documentStatus);
        QFETCH(int, phase);
        QFETCH(QString, message);
        AboutYouTestScope scope;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("unlock"))
                return ScriptedHttpServer::json(200, jsonBytes("{'ticket':'T-scripted','expires_in':600}"));
            if (request.target == "/about_you")
                return ScriptedHttpServer::json(documentStatus, documentStatus == 200 ? jsonBytes("{'markdown':'## A\\n- b'}")
                                                                                      : jsonBytes("{'detail':'Disk full'}"));
            return ScriptedHttpServer::json(500, QByteArray("{}"));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        AboutYouViewModel model;
        model.setBackend(&endpoint);
        scope.authenticator->answers = {true};
        runAboutYou(model.unlock());
        QCOMPARE(int(model.phase()), phase);
        QCOMPARE(model.errorMessage().value_or(QString()), message);
        QVERIFY(model.recent().isEmpty());
        QCOMPARE(model.idleTimerActive(), documentStatus != 401);
    }

    void idleAndExpiryLock()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        AboutYouViewModel model;
        QVERIFY(unlocked(scope, standin, model));
        model.setIdleCheckInterval(20ms);
        scope.advance(590);
        model.noteInteraction(); // a click at 590 s postpones the lock
        scope.advance(20);
        QTest::qWait(100);
        QCOMPARE(model.phase(), AboutYouViewModel::Phase::ready);
        scope.advance(600);
        QTRY_COMPARE(model.phase(), AboutYouViewModel::Phase::locked);
        QVERIFY(!model.errorMessage());
        QVERIFY(!model.idleTimerActive());

        // The ticket running out locks an active window too (the stand-in's tickets last 900 s).
        scope.authenticator->answers = {true};
        runAboutYou(model.unlock());
        QCOMPARE(model.phase(), AboutYouViewModel::Phase::ready);
        for (int minute = 0; minute < 16 && model.phase() == AboutYouViewModel::Phase::ready; ++minute) {
            scope.advance(60);
            model.noteInteraction();
            model.checkIdle();
        }
        QCOMPARE(model.phase(), AboutYouViewModel::Phase::locked);
    }

    void editsAndSaves()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        AboutYouViewModel model;
        QVERIFY(unlocked(scope, standin, model));
        const QUuid work = section(model, QStringLiteral("Work")).id;
        const AboutYouDocument before = model.document();
        model.addItem(work, QStringLiteral(" \n  "));
        model.updateItem(work, 2, QStringLiteral("out of range"));
        QVERIFY(model.document() == before);
        QVERIFY(!model.isSaving());

        model.updateItem(work, 0, QStringLiteral("Writes modern C++"));
        model.addItem(work, QStringLiteral("  Reviews code  "));
        QVERIFY(model.isSaving());
        QTRY_VERIFY(!model.isSaving());
        QVERIFY(model.lastSavedAt());
        QCOMPARE(section(model, QStringLiteral("Work")).items,
                 QStringList({QStringLiteral("Writes modern C++"), QStringLiteral("Ships on Fridays"), QStringLiteral("Reviews code")}));
        // Ids from before the save name nothing now.
        const AboutYouDocument saved = model.document();
        model.updateItem(work, 0, QStringLiteral("stale"));
        QVERIFY(model.document() == saved);

        // Raw mode: the text goes out exactly as typed and is parsed afterwards.
        model.toggleRaw();
        QVERIFY(model.rawMarkdown().contains(QStringLiteral("- Reviews code")));
        const QString typed = QStringLiteral("# About You\n\nloose preamble\n## Work\nplain line\n");
        model.setRawMarkdown(typed);
        runAboutYou(model.save());
        QCOMPARE(model.rawMarkdown(), typed);
        QCOMPARE(model.document(), AboutYouDocument::parse(typed));
        runAboutYou(model.reload());
        QCOMPARE(model.rawMarkdown(), typed);
        model.toggleRaw();
        QCOMPARE(section(model, QStringLiteral("Work")).items, QStringList{QStringLiteral("plain line")});
    }

    void saveKeepsEditsMadeWhileItRan()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        AboutYouViewModel model;
        QVERIFY(unlocked(scope, standin, model));
        const QUuid home = section(model, QStringLiteral("Home")).id;
        QCoro::Task<> saving = model.save();
        model.updateItem(home, 0, QStringLiteral("Has two cats"));
        runAboutYou(std::move(saving));
        QVERIFY(model.lastSavedAt());
        // The reply did not replace the edit, nor the ids it is addressed by.
        QCOMPARE(section(model, QStringLiteral("Home")).items.first(), QStringLiteral("Has two cats"));
        QCOMPARE(section(model, QStringLiteral("Home")).id, home);
    }

    void removeItemForgetsLearnedLines()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        AboutYouViewModel model;
        QVERIFY(standin.start());
        QVERIFY(standin.seed("test/about_you/recent", "{'text':'Likes jazz','section':'Music'}"));
        model.setBackend(&standin.endpoint);
        scope.authenticator->answers = {true};
        runAboutYou(model.unlock());
        QCOMPARE(model.recent().size(), 1);
        model.removeItem(section(model, QStringLiteral("Music")).id, 0);
        QTRY_COMPARE(model.statusMessage(), std::optional<QString>(QStringLiteral("Removed.")));
        QVERIFY(model.recent().isEmpty());
        runAboutYou(model.reload());
        QVERIFY(!model.rawMarkdown().contains(QStringLiteral("Likes jazz")));
    }

    void verdicts()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        AboutYouViewModel model;
        QVERIFY(standin.start());
        QVERIFY(standin.seed("test/about_you/recent", "{'text':'Maybe vegetarian','section':'Food','provisional':true}"));
        QVERIFY(standin.seed("test/about_you/recent", "{'text':'Drinks tea','section':'Food'}"));
        model.setBackend(&standin.endpoint);
        scope.authenticator->answers = {true};
        runAboutYou(model.unlock());
        QCOMPARE(model.recent().size(), 2);
        runAboutYou(model.confirmRecent(model.recent().last()));
        QCOMPARE(model.statusMessage(), std::optional<QString>(QStringLiteral("Noted.")));
        QVERIFY(!model.recent().last().provisional);

        // A reworded line is stored before the old wording is forgotten.
        AboutYouRecentEntry tea = model.recent().first();
        QCOMPARE(tea.text, QStringLiteral("Drinks tea"));
        runAboutYou(model.rewordRecent(tea, QStringLiteral("  Drinks green tea ")));
        QCOMPARE(section(model, QStringLiteral("Food")).items,
                 QStringList({QStringLiteral("Maybe vegetarian"), QStringLiteral("Drinks green tea")}));
        QCOMPARE(model.recent().size(), 1);

        runAboutYou(model.exclude(QStringLiteral("vegetarian"), false));
        QCOMPARE(model.statusMessage(),
                 std::optional<QString>(QStringLiteral("Won't come up again. Also cleared 2 older mentions.")));
        QVERIFY(model.recent().isEmpty());
        const std::optional<AboutYouDocument::Section> notAboutMe = model.document().notAboutMeSection();
        QVERIFY(notAboutMe && notAboutMe->items.first().startsWith(QStringLiteral("vegetarian _(excluded ")));
        runAboutYou(model.restoreExclusion(QStringLiteral("vegetarian"), false));
        QCOMPARE(model.statusMessage(),
                 std::optional<QString>(QStringLiteral("Off the list. Anything already deleted stays deleted.")));
        QVERIFY(!model.document().notAboutMeSection() || model.document().notAboutMeSection()->items.isEmpty());
        // A failed verdict reports and changes nothing.
        runAboutYou(model.confirmRecent(AboutYouRecentEntry{.text = QStringLiteral("unknown")}));
        QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("Nothing unconfirmed says that.")));
    }

    void exclusionMessages_data()
    {
        QTest::addColumn<qint64>("purged");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << qint64(0) << QStringLiteral("Won't come up again.");
        QTest::newRow("one") << qint64(1) << QStringLiteral("Won't come up again. Also cleared 1 older mention.");
        QTest::newRow("three") << qint64(3) << QStringLiteral("Won't come up again. Also cleared 3 older mentions.");
    }
    void exclusionMessages()
    {
        QFETCH(qint64, purged);
        QFETCH(QString, message);
        QCOMPARE(AboutYouViewModel::exclusionMessage(purged), message);
    }

    void repliesAfterALockAreDropped()
    {
        AboutYouTestScope scope;
        bool holdDocument = false;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("unlock"))
                return ScriptedHttpServer::json(200, jsonBytes("{'ticket':'T-epoch','expires_in':600}"));
            if (request.target == "/about_you") {
                ScriptedHttpServer::Response reply = ScriptedHttpServer::json(200, jsonBytes("{'markdown':'## Secret\\n- x'}"));
                reply.delayMs = holdDocument ? 300 : 0;
                return reply;
            }
            return ScriptedHttpServer::json(200, jsonBytes("{'recent':[],'clusters':[],'ok':true}"));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        AboutYouViewModel model;
        model.setBackend(&endpoint);
        scope.authenticator->answers = {true};
        runAboutYou(model.unlock());
        QCOMPARE(model.phase(), AboutYouViewModel::Phase::ready);
        holdDocument = true;
        QCoro::Task<> reloading = model.reload();
        QTRY_COMPARE(server.requestCount("/about_you"), 5);
        model.lock();
        runAboutYou(std::move(reloading));
        QTest::qWait(400);
        QCOMPARE(model.phase(), AboutYouViewModel::Phase::locked);
        QVERIFY(model.document() == AboutYouDocument::empty());
        QVERIFY(model.rawMarkdown().isEmpty());
    }

    void noTicketLocksWithMessage()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        AboutYouViewModel model;
        QVERIFY(unlocked(scope, standin, model));
        AboutYouAuthSession::shared().lock(std::nullopt);
        runAboutYou(model.save());
        QCOMPARE(model.phase(), AboutYouViewModel::Phase::locked);
        QCOMPARE(model.errorMessage(), std::optional<QString>(lockedText()));
        QVERIFY(!model.isSaving());
    }
};

KAVO_TEST(TestAboutYouViewModel)
#include "TestAboutYouViewModel.moc"
