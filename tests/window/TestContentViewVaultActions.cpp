#include "activity/ActivityViewModel.h"
#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "app/AppState.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"
#include "window/MainWorkspaces.h"
#include "window/ContentViewStandinWindow.h"
#include "window/InboxActions.h"
#include "window/InlineStatusLine.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/VaultWorkspaceReloadGate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace BackendTestSupport;

namespace {

ProactiveInboxItem vaultTestNote(const QString& id, const QString& type = QStringLiteral("capture"))
{
    ProactiveInboxItem item;
    item.id = id;
    item.itemType = type;
    return item;
}

QJsonArray vaultTestCaptures(const PythonBackend& backend)
{
    const QJsonObject reply = ContentViewStandin::fetch(backend, "GET", QStringLiteral("captures")).object();
    return reply.value(QStringLiteral("captures")).toArray();
}

} // namespace

// The window's side of the note, folder and project operations (the activity model's operations
// are scripted here, the backend is the real stand-in), quick capture and the vault hand-offs.
class TestContentViewVaultActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ContentViewStandin::prepareClass();
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(m_backend);
    }

    void cleanupTestCase()
    {
        m_backend->stop();
        m_backend.reset();
        ContentViewStandin::finishClass();
    }

    void init()
    {
        BootWindowController::shared().resetForTesting();
        m_appState = std::make_unique<AppState>();
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, nullptr);
        m_calls.clear();
        m_result = true;
        CaptureOperations& ops = m_content->workspaces()->captureOperations();
        const auto flag = [this](const QString& name) {
            return [this, name](CancelToken, QUrl, QString, QString id) -> QCoro::Task<bool> {
                m_calls << name + QLatin1Char(':') + id;
                co_return m_result;
            };
        };
        ops.archiveCapture = flag(QStringLiteral("archive"));
        ops.unarchiveCapture = flag(QStringLiteral("unarchive"));
        ops.deleteCapture = flag(QStringLiteral("delete"));
        ops.unfileCapture = flag(QStringLiteral("unfile"));
        ops.processCaptures = flag(QStringLiteral("process"));
        ops.deleteCaptureProject = flag(QStringLiteral("deleteProject"));
        ops.fileCapture = [this](CancelToken, QUrl, QString, QString id, QString project, QString section) -> QCoro::Task<bool> {
            m_calls << QStringLiteral("file:%1:%2:%3").arg(id, project, section);
            co_return m_result;
        };
        ops.restoreCapture = [this](CancelToken, QUrl, QString, QString id) -> QCoro::Task<std::optional<ProactiveInboxItem>> {
            m_calls << QStringLiteral("restore:") + id;
            co_return m_restored;
        };
        ops.fetchPatternWorkspace = [this](CancelToken, QUrl, QString, QString project, QStringList scoped) -> QCoro::Task<> {
            m_calls << QStringLiteral("workspace:%1:%2").arg(project, scoped.join(u','));
            co_return;
        };
        ops.createVaultFolder = [this](CancelToken, QUrl, QString, QString project, QString parent, QString name) -> QCoro::Task<bool> {
            m_calls << QStringLiteral("folder:%1:%2:%3").arg(project, parent, name);
            co_return m_result;
        };
        ops.reorderCaptureProjects = [this](CancelToken, QUrl, QString, QStringList ids) -> QCoro::Task<bool> {
            m_calls << QStringLiteral("reorder:") + ids.join(u',');
            co_return m_result;
        };
        ops.updateCapture = [this](CancelToken, QUrl, QString, QString id, QString, QString, QStringList,
                                   std::optional<QStringList>) -> QCoro::Task<bool> {
            m_calls << QStringLiteral("update:") + id;
            co_return m_result;
        };
        ops.createCaptureProject = [this](CancelToken, QUrl, QString, QString name) -> QCoro::Task<std::optional<CaptureProject>> {
            m_calls << QStringLiteral("project:") + name;
            CaptureProject project;
            project.id = QStringLiteral("proj-new");
            co_return m_result ? std::optional<CaptureProject>(project) : std::nullopt;
        };
        ops.captureItem = [](const QString& id) -> std::optional<ProactiveInboxItem> {
            if (id == QLatin1String("known"))
                return vaultTestNote(id);
            return std::nullopt;
        };
        m_content->workspaces()->vaultWorkspaceSession()->setSelectedProjectID(QStringLiteral("proj-a"));
    }

    void cleanup()
    {
        m_content.reset();
        m_appState.reset();
    }

    void archiveClearsOnlyTheOpenNote()
    {
        VaultWorkspaceSession* session = m_content->workspaces()->vaultWorkspaceSession();
        session->setSelectedNoteID(QStringLiteral("n1"));
        m_content->inboxActions()->archiveInboxItem(vaultTestNote(QStringLiteral("n2")));
        QTRY_COMPARE(m_calls, QStringList{"archive:n2"});
        QCOMPARE(session->selectedNoteID(), std::optional<QString>("n1"));
        m_result = false;
        m_content->inboxActions()->archiveInboxItem(vaultTestNote(QStringLiteral("n1")));
        QTRY_VERIFY(m_content->frame()->statusLine()->status());
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Could not archive the note."));
        QCOMPARE(session->selectedNoteID(), std::optional<QString>("n1"));
        m_result = true;
        m_content->inboxActions()->archiveInboxItem(vaultTestNote(QStringLiteral("n1")));
        QTRY_COMPARE(session->selectedNoteID(), std::optional<QString>());
    }

    void aFailedMoveStillReloadsTheWorkspace()
    {
        m_result = false;
        CaptureProject project;
        project.id = QStringLiteral("proj-b");
        m_content->inboxActions()->moveNote(vaultTestNote(QStringLiteral("n1")), project, QStringLiteral("Work/Plans"));
        QTRY_COMPARE(m_calls.size(), 2);
        QCOMPARE(m_calls.first(), QStringLiteral("file:n1:proj-b:Work/Plans"));
        QCOMPARE(m_calls.last(), QStringLiteral("workspace::proj-a"));
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Could not move the note."));
        QCOMPARE(m_content->frame()->statusLine()->status()->severity, TrustSeverity::warn);
    }

    void captureOnlyActionsIgnoreOtherItems()
    {
        const ProactiveInboxItem card = vaultTestNote(QStringLiteral("c1"), QStringLiteral("action_card"));
        m_content->inboxActions()->unarchiveInboxItem(card);
        m_content->inboxActions()->deleteNote(card);
        m_content->inboxActions()->restoreNote(card);
        QTest::qWait(100);
        QVERIFY(m_calls.isEmpty());
        QVERIFY(!m_content->frame()->statusLine()->status());
    }

    void restoreRows()
    {
        VaultWorkspaceSession* session = m_content->workspaces()->vaultWorkspaceSession();
        session->setShowingRecentlyDeleted(true);
        m_content->inboxActions()->restoreNote(vaultTestNote(QStringLiteral("n1")));
        QTRY_VERIFY(m_content->frame()->statusLine()->status());
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Could not restore the note."));
        QVERIFY(session->showingRecentlyDeleted());

        ProactiveInboxItem archived = vaultTestNote(QStringLiteral("n2"));
        archived.status = QStringLiteral("archived");
        archived.projectID = QStringLiteral("proj-z");
        m_restored = archived;
        m_content->inboxActions()->restoreNote(archived);
        QTRY_COMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Note restored to Archived in On my mind."));
        QVERIFY(!session->showingRecentlyDeleted());
        QCOMPARE(session->selectedProjectID(), QStringLiteral("proj-a"));

        ProactiveInboxItem filed = vaultTestNote(QStringLiteral("n3"));
        filed.status = QStringLiteral("filed");
        filed.projectID = QStringLiteral("proj-w");
        filed.section = QStringLiteral("/Work/Plans/");
        m_restored = filed;
        m_content->inboxActions()->restoreNote(filed);
        QTRY_COMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Note restored."));
        QCOMPARE(m_content->frame()->statusLine()->status()->severity, TrustSeverity::info);
        QCOMPARE(session->selectedProjectID(), QStringLiteral("proj-w"));
        QCOMPARE(session->selectedVaultFolderPath(), QStringLiteral("Work/Plans"));
        QCOMPARE(session->selectedNoteID(), std::optional<QString>("n3"));
        QTRY_VERIFY(m_calls.contains(QStringLiteral("workspace::proj-w")));
    }

    void filingAndProjects()
    {
        CaptureProject project;
        project.id = QStringLiteral("proj-b");
        m_content->inboxActions()->fileInboxItem(vaultTestNote(QStringLiteral("stranger")), project);
        QTRY_VERIFY(m_content->frame()->statusLine()->status());
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Could not file the note."));
        QVERIFY(m_calls.isEmpty()); // no request for a capture the model does not know
        m_content->inboxActions()->fileInboxItem(vaultTestNote(QStringLiteral("known")), project);
        QTRY_COMPARE(m_calls, QStringList{"file:known:proj-b:"});
        m_calls.clear();
        m_content->inboxActions()->createInboxProject(QStringLiteral("Trips"), std::nullopt);
        QTRY_COMPARE(m_calls, QStringList{"project:Trips"});
        m_calls.clear();
        m_content->inboxActions()->createInboxProject(QStringLiteral("Trips"), vaultTestNote(QStringLiteral("n9")));
        QTRY_COMPARE(m_calls, (QStringList{"project:Trips", "file:n9:proj-new:"}));
    }

    void folderAndProjectOperations()
    {
        QCoro::waitFor(m_content->vaultBridge()->createVaultFolder(QStringLiteral("proj-a"), QString(), QStringLiteral(" \n ")));
        QVERIFY(m_calls.isEmpty());
        QCoro::waitFor(m_content->vaultBridge()->createVaultFolder(QStringLiteral("proj-a"), QStringLiteral("a"), QStringLiteral(" b ")));
        QTRY_COMPARE(m_calls, (QStringList{"folder:proj-a:a:b", "workspace::proj-a"}));
        m_calls.clear();
        m_result = false;
        QCoro::waitFor(m_content->vaultBridge()->deleteVaultProject(QStringLiteral("proj-a")));
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Could not delete the project."));
        QTRY_COMPARE(m_calls, (QStringList{"deleteProject:proj-a", "workspace::proj-a"}));
        m_calls.clear();
        QCoro::waitFor(m_content->vaultBridge()->reorderVaultProjects({QStringLiteral("b"), QStringLiteral("a")}));
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Could not reorder projects."));
        m_result = true;
        m_calls.clear();
        QCoro::waitFor(m_content->vaultBridge()->reorderVaultProjects({QStringLiteral("a")}));
        QTRY_COMPARE(m_calls, QStringList{"reorder:a"});
    }

    void savingANote()
    {
        m_result = false;
        QVERIFY(!QCoro::waitFor(m_content->vaultBridge()->saveVaultNote(vaultTestNote(QStringLiteral("n1")), "T", "B", {}, std::nullopt)));
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Could not save the note."));
        QCOMPARE(m_calls, QStringList{"update:n1"});
        m_result = true;
        m_calls.clear();
        QVERIFY(QCoro::waitFor(m_content->vaultBridge()->saveVaultNote(vaultTestNote(QStringLiteral("n1")), "T", "B", {}, std::nullopt)));
        QCOMPARE(m_calls, (QStringList{"update:n1", "workspace::"}));
    }

    void quickCapturePostsTheFirst4000Characters()
    {
        QString text = QString(4000, u'a') + QString(1000, u'b');
        QCoro::waitFor(m_content->inboxActions()->postShortcutCapture(text));
        QCoro::waitFor(m_content->inboxActions()->postShortcutCapture(QString()));
        QVERIFY(!m_content->frame()->statusLine()->status()); // nothing to post
        QCoro::waitFor(m_content->inboxActions()->postShortcutCapture(QStringLiteral("   ")));
        const QJsonArray captures = vaultTestCaptures(*m_backend);
        QStringList bodies;
        for (const QJsonValue& capture : captures) {
            if (capture.toObject().value("source").toString() == QLatin1String("shortcuts"))
                bodies << capture.toObject().value("body").toString();
        }
        // A note of spaces goes out as it is; the stand-in keeps only notes with text, and the
        // refusal is shown.
        QCOMPARE(bodies, QStringList{QString(4000, u'a')});
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Could not save the note."));
        // Without a backend the note is not lost silently either.
        PythonBackend idle;
        AppState hub;
        ContentView offline(&idle, &hub, nullptr, nullptr);
        QCoro::waitFor(offline.inboxActions()->postShortcutCapture(QStringLiteral("Buy milk")));
        QCOMPARE(offline.frame()->statusLine()->status()->message, QStringLiteral("Connect to the backend to save this note."));
    }

    void librarySearchHandOff()
    {
        VaultLibrarySearchPending blank;
        blank.noteID = QStringLiteral("   ");
        m_appState->setVaultLibrarySearchPending(blank);
        QVERIFY(!m_appState->vaultLibrarySearchPending());
        QVERIFY(!m_content->workspaces()->vaultWorkspaceSession()->pendingLibrarySearchOpen());
        QCOMPARE(m_content->workspaces()->mode(), MainWorkspaceMode::Chat);
        m_appState->requestVaultLibrarySearch(QStringLiteral(" note-7 "), QStringLiteral(" proj-q "));
        QVERIFY(!m_appState->vaultLibrarySearchPending());
        const auto open = m_content->workspaces()->vaultWorkspaceSession()->pendingLibrarySearchOpen();
        QVERIFY(open);
        QCOMPARE(open->noteID, QStringLiteral("note-7"));
        QCOMPARE(open->projectID, QStringLiteral("proj-q"));
        QCOMPARE(m_content->workspaces()->mode(), MainWorkspaceMode::Vault);
    }

    void reloadGateFoldsBursts()
    {
        VaultWorkspaceReloadGate gate;
        QList<std::optional<QJsonObject>> delivered;
        gate.bind([&](const std::optional<QJsonObject>& row) { delivered << row; });
        for (int i = 1; i <= 10; ++i)
            gate.signalReload(QJsonObject{{"id", QString::number(i)}});
        gate.signalReload(std::nullopt);
        QTRY_COMPARE(delivered.size(), 1);
        QCOMPARE(delivered.first()->value("id").toString(), QStringLiteral("10"));
        QTest::qWait(120);
        QCOMPARE(delivered.size(), 1);
        delivered.clear();
        gate.signalReload(QJsonObject{{"id", "first"}});
        for (int i = 0; i < 299; ++i)
            gate.signalReload(std::nullopt);
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(delivered.first()->value("id").toString(), QStringLiteral("first"));
        QVERIFY(!delivered.last());
    }

    void notificationRowsReachTheGate()
    {
        int upserts = 0;
        m_content->workspaces()->captureOperations().upsertCaptureFromCreateRow = [&](const QJsonObject& row) {
            ++upserts;
            return row.contains(QStringLiteral("id"));
        };
        m_content->vaultBridge()->handleVaultWorkspaceShouldReload(QVariantMap{{"kavo.vaultCapture", QVariantMap{{"id", "c1"}}}});
        QTRY_COMPARE(upserts, 1);
        QTest::qWait(100);
        QVERIFY(!m_calls.contains(QStringLiteral("workspace::proj-a"))); // applied locally
        m_content->vaultBridge()->handleVaultWorkspaceShouldReload(QVariantMap());
        QTRY_VERIFY(m_calls.contains(QStringLiteral("workspace::proj-a")));
    }

private:
    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ContentView> m_content;
    QStringList m_calls;
    bool m_result = true;
    std::optional<ProactiveInboxItem> m_restored;
};

KAVO_TEST(TestContentViewVaultActions)
#include "TestContentViewVaultActions.moc"
