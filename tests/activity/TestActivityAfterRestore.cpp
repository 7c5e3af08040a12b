#include "activity/ActivityViewModel.h"
#include "activity/AgentViewsFixtures.h"
#include "activity/CaptureTestSupport.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/Notifications.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The id of the note shown with `text`; empty when none is.
QString shownNoteID(const ActivityViewModel& model, const QString& text)
{
    for (const ProactiveInboxItem& item : model.projectWorkspaceItems())
        if (item.content.contains(text) || item.body.contains(text))
            return item.id;
    return {};
}

bool showsNoteTitled(const ActivityViewModel& model, const QString& text)
{
    return !shownNoteID(model, text).isEmpty();
}

bool loadWorkspace(ActivityViewModel& model, BackendEndpoint& endpoint)
{
    const QUrl baseURL = *baseURLOf(&endpoint);
    const QString token = endpointAuthToken(&endpoint);
    return runCaptureVoidTask([&](CancelToken t) { return model.fetchPatternWorkspace(t, baseURL, token, {}); });
}

} // namespace

// After a restore the activity model shows what the restored store holds: the vault's notes
// (whether it holds some or none), the feed's recent work and the inbox.
class TestActivityAfterRestore : public QObject
{
    Q_OBJECT
private slots:
    // A store of its own for each row.
    void init()
    {
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }
    void cleanup()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    void notesShownAreTheRestoredOnes_data()
    {
        QTest::addColumn<QString>("backedUpNote");
        QTest::addColumn<bool>("madeInTheVault");
        QTest::newRow("the backup holds no note") << QString() << false;
        QTest::newRow("the backup holds a note") << QStringLiteral("Vor der Sicherung notiert") << false;
        // Made by New note and not listed by a load yet: shown from what its creation answered.
        QTest::newRow("a note made in the vault just before") << QString() << true;
    }
    void notesShownAreTheRestoredOnes()
    {
        QFETCH(QString, backedUpNote);
        QFETCH(bool, madeInTheVault);
        ActivityViewModel model;
        int vaultReloads = 0;
        QObject scope;
        Notifications::addObserver(KavoNotification::vaultWorkspaceShouldReload, &scope,
                                   [&vaultReloads](const Notification&) { ++vaultReloads; });
        if (!backedUpNote.isEmpty())
            QVERIFY(request("captures", QJsonObject{{"text", backedUpNote}}));
        QTemporaryDir backups;
        QVERIFY(request("backup/create", QJsonObject{{"path", backups.path()}}));
        const QString afterTheBackup = QStringLiteral("Nach der Sicherung notiert");
        if (madeInTheVault) {
            const BackendReply created =
                AgentViewsFixtures::standinRequest(m_endpoint.get(), QStringLiteral("captures"), "POST", QJsonObject{{"text", afterTheBackup}});
            QVERIFY(created.isSuccess());
            QVERIFY(model.upsertCaptureFromCreateRow(created.jsonObject().value(QStringLiteral("capture")).toObject()));
        } else {
            QVERIFY(request("captures", QJsonObject{{"text", afterTheBackup}}));
            QVERIFY(loadWorkspace(model, *m_endpoint));
        }
        QVERIFY(showsNoteTitled(model, afterTheBackup));

        QVERIFY(request("backup/restore", QJsonObject{{"path", backups.path()}}));
        Notifications::post(KavoNotification::backendDataReplaced);
        // The vault is asked to read the notes again, and does so as it always does.
        QCOMPARE(vaultReloads, 1);
        QVERIFY(loadWorkspace(model, *m_endpoint));
        QVERIFY(!showsNoteTitled(model, afterTheBackup));
        QCOMPARE(backedUpNote.isEmpty() || showsNoteTitled(model, backedUpNote), true);

        // Later empty answers are taken for passing ones again.
        if (!backedUpNote.isEmpty()) {
            const QString id = shownNoteID(model, backedUpNote);
            QVERIFY(AgentViewsFixtures::standinRequest(m_endpoint.get(), QStringLiteral("captures/") + id, "DELETE").isSuccess());
            QVERIFY(loadWorkspace(model, *m_endpoint));
            QVERIFY(showsNoteTitled(model, backedUpNote));
        }
    }

    void feedAndInboxAreTheRestoredOnes()
    {
        ActivityViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY(model.connected());
        QTemporaryDir backups;
        QVERIFY(request("backup/create", QJsonObject{{"path", backups.path()}}));
        const QString afterTheBackup = QStringLiteral("Nach der Sicherung begonnen");
        QVERIFY(request("kanban/tasks", QJsonObject{{"title", afterTheBackup}}));
        QVERIFY(request("test/proactive/entries", QJsonObject{{"content", afterTheBackup}}));
        QTRY_VERIFY_WITH_TIMEOUT(feedTells(model, afterTheBackup), 10000);
        const QUrl baseURL = *baseURLOf(m_endpoint.get());
        const QString token = endpointAuthToken(m_endpoint.get());
        QVERIFY(runCaptureVoidTask([&](CancelToken t) { return model.loadInbox(t, baseURL, token); }));
        QVERIFY(inboxHolds(model, afterTheBackup));

        QVERIFY(request("backup/restore", QJsonObject{{"path", backups.path()}}));
        Notifications::post(KavoNotification::backendDataReplaced);
        QTRY_VERIFY_WITH_TIMEOUT(!feedTells(model, afterTheBackup) && !inboxHolds(model, afterTheBackup), 10000);
        model.stop();
    }

private:
    static bool feedTells(const ActivityViewModel& model, const QString& text)
    {
        const QList<ActivityItem>& recent = model.recentItems();
        return std::any_of(recent.cbegin(), recent.cend(), [&text](const ActivityItem& item) { return item.summary.contains(text); });
    }
    static bool inboxHolds(const ActivityViewModel& model, const QString& text)
    {
        const QList<ProactiveInboxItem>& inbox = model.inboxItems();
        return std::any_of(inbox.cbegin(), inbox.cend(), [&text](const ProactiveInboxItem& item) { return item.content.contains(text); });
    }

    bool request(const QString& path, const QJsonObject& body)
    {
        return AgentViewsFixtures::standinRequest(m_endpoint.get(), path, "POST", body).isSuccess();
    }

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
};

KAVO_TEST(TestActivityAfterRestore)
#include "TestActivityAfterRestore.moc"
