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

// The vault's notes after a restore are the restored store's, whether it holds some or none.
class TestRestoredNotes : public QObject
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
        QTest::newRow("the backup holds no note") << QString();
        QTest::newRow("the backup holds a note") << QStringLiteral("Vor der Sicherung notiert");
    }
    void notesShownAreTheRestoredOnes()
    {
        QFETCH(QString, backedUpNote);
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
        QVERIFY(request("captures", QJsonObject{{"text", afterTheBackup}}));
        QVERIFY(loadWorkspace(model, *m_endpoint));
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

private:
    bool request(const QString& path, const QJsonObject& body)
    {
        return AgentViewsFixtures::standinRequest(m_endpoint.get(), path, "POST", body).isSuccess();
    }

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
};

KAVO_TEST(TestRestoredNotes)
#include "TestRestoredNotes.moc"
