#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "mesh/MeshPrefsPane.h"
#include "mesh/MeshTestSupport.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

// The mesh settings pane against the stand-in: what a reload takes over, and the actions of each
// area with their status lines and reloads.
class TestMeshPrefsPane : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    std::unique_ptr<PreferencesViewModel> m_viewModel;

    void stage(const QString& path, const QJsonObject& body)
    {
        QVERIFY2(meshTestCall(m_endpoint.get(), "POST", path, body), qPrintable(path));
    }

    static void waitForAction(MeshPrefsPane& pane, const std::function<void()>& action)
    {
        QSignalSpy done(&pane, &MeshPrefsPane::actionFinished);
        action();
        QVERIFY(done.wait(10000));
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
        m_viewModel = std::make_unique<PreferencesViewModel>();
        m_viewModel->setBackend(m_endpoint.get());
        stage(QStringLiteral("test/mesh/known_peers"),
              QJsonObject{{QStringLiteral("fingerprint"), QStringLiteral("fp-mini-0123456789abcdef")},
                          {QStringLiteral("hostname"), QStringLiteral("mini.local")},
                          {QStringLiteral("nickname"), QStringLiteral("Mini")},
                          {QStringLiteral("mesh_intro_hint"), QStringLiteral("the one under the desk")}});
        stage(QStringLiteral("test/mesh/discovered"),
              QJsonObject{{QStringLiteral("fingerprint"), QStringLiteral("fp-mini-0123456789abcdef")},
                          {QStringLiteral("hostname"), QStringLiteral("mini.local")},
                          {QStringLiteral("address"), QStringLiteral("10.2.0.4")},
                          {QStringLiteral("port"), 7100}});
        stage(QStringLiteral("test/mesh/discovered"),
              QJsonObject{{QStringLiteral("fingerprint"), QStringLiteral("fp-new")},
                          {QStringLiteral("hostname"), QStringLiteral("new.local")},
                          {QStringLiteral("address"), QStringLiteral("10.2.0.9")},
                          {QStringLiteral("port"), 7100},
                          {QStringLiteral("requires_approval"), true}});
        stage(QStringLiteral("test/mesh/peers/pending"), QJsonObject{{QStringLiteral("hostname"), QStringLiteral("den.local")}});
        stage(QStringLiteral("test/mesh/proposals"),
              QJsonObject{{QStringLiteral("peer_fingerprint"), QStringLiteral("fp-mini-0123456789abcdef")},
                          {QStringLiteral("payload"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("research topic")},
                                                                  {QStringLiteral("body"), QStringLiteral("Compare backup tools.")},
                                                                  {QStringLiteral("suggested_action"), QStringLiteral("Start a drive")}}}});
    }

    void cleanupTestCase()
    {
        m_viewModel.reset();
        m_endpoint.reset();
        m_backend.reset();
    }

    void reloadTakesOverTheMeshState()
    {
        MeshPrefsPane pane(m_viewModel.get(), {});
        QSignalSpy reloaded(&pane, &MeshPrefsPane::reloaded);
        pane.reload();
        QVERIFY(reloaded.wait(10000));
        const MeshPrefsPane::State& state = pane.state();
        QVERIFY(!state.isLoading);
        QCOMPARE(state.knownPeers.size(), 1);
        QCOMPARE(state.nicknameDrafts.value(QStringLiteral("fp-mini-0123456789abcdef")), QStringLiteral("Mini"));
        QCOMPARE(state.discovered.size(), 2);
        QCOMPARE(state.pending.size(), 1);
        QCOMPARE(state.proposals.size(), 1);
        QVERIFY(state.proposalsEnabled);
        QCOMPARE(state.meshRapportPeerCount, 1);
        QVERIFY(state.discoveryDebug.contains(QStringLiteral("identity")));
        QVERIFY(pane.isPeerOnline(QStringLiteral("fp-mini-0123456789abcdef")));

        // A typed draft is replaced by the stored nickname at the next reload.
        pane.setNicknameDraft(QStringLiteral("fp-mini-0123456789abcdef"), QStringLiteral("Draft"));
        pane.reload();
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(pane.state().nicknameDrafts.value(QStringLiteral("fp-mini-0123456789abcdef")), QStringLiteral("Mini"));
    }

    void actionsReportAndReload()
    {
        MeshPrefsPane pane(m_viewModel.get(), {});
        QSignalSpy reloaded(&pane, &MeshPrefsPane::reloaded);
        pane.reload();
        QVERIFY(reloaded.wait(10000));
        const QString mini = QStringLiteral("fp-mini-0123456789abcdef");

        // Connecting: one peer needs approval, one answers, one is unreachable.
        waitForAction(pane, [&] { pane.connectToPeer(pane.state().discovered.at(1)); });
        QCOMPARE(pane.state().connectStatusMessage,
                 QStringLiteral("Connection request sent. Approve it on the other machine under Pending Requests."));
        waitForAction(pane, [&] { pane.connectToPeer(pane.state().discovered.at(0)); });
        QCOMPARE(pane.state().connectStatusMessage, QStringLiteral("Connected to 10.2.0.4:7100."));
        QCOMPARE(pane.state().sessions.size(), 1);
        waitForAction(pane, [&] {
            pane.connectToPeer(QJsonObject{{QStringLiteral("address"), QStringLiteral("10.7.7.7")}, {QStringLiteral("port"), 9}});
        });
        QCOMPARE(pane.state().connectStatusMessage, QStringLiteral("Could not reach 10.7.7.7:9."));

        // Answering the pending request removes it.
        waitForAction(pane, [&] { pane.respondToPendingRequest(pane.state().pending.first(), QStringLiteral("allow")); });
        QVERIFY(pane.state().pending.isEmpty());

        // Per-peer controls.
        pane.setNicknameDraft(mini, QStringLiteral("Desk Mini"));
        waitForAction(pane, [&] { pane.saveNickname(mini, true); });
        QCOMPARE(pane.state().nicknameDrafts.value(mini), QStringLiteral("Desk Mini"));
        waitForAction(pane, [&] { pane.setTrustedForTasks(mini, true); });
        QVERIFY(pane.isTrustedForTasks(mini));
        waitForAction(pane, [&] { pane.setPeerMuted(mini, true); });
        QVERIFY(pane.isPeerMuted(mini));
        waitForAction(pane, [&] { pane.setRapportPaused(mini, true); });
        QVERIFY(pane.isRapportPaused(mini));

        // Rapport settings.
        waitForAction(pane, [&] { pane.saveRapportSettings(std::nullopt, std::nullopt, QStringLiteral("brief")); });
        QCOMPARE(pane.state().meshRapportStatusMessage, QStringLiteral("Mesh rapport settings saved."));
        QCOMPARE(pane.state().meshRapportDigestStyle, QStringLiteral("brief"));

        // Proposals: export through a save that replaces the file whole, then dismiss.
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("kavo-peer-proposals.json"));
        pane.chooseExportPath = [target] { return target; };
        waitForAction(pane, [&] { pane.exportProposals(); });
        QCOMPARE(pane.state().proposalStatusMessage, QStringLiteral("Exported to kavo-peer-proposals.json."));
        QFile exported(target);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QVERIFY(jsonObject(exported.readAll()).value(QStringLiteral("proposals")).isArray());
        waitForAction(pane, [&] {
            pane.dismissProposal(pane.state().proposals.first().value(QStringLiteral("proposal_id")).toString());
        });
        QCOMPARE(pane.state().proposalStatusMessage, QStringLiteral("Proposal dismissed."));
        QVERIFY(pane.state().proposals.isEmpty());
        waitForAction(pane, [&] { pane.dismissProposal(QStringLiteral("prop_gone")); });
        QCOMPARE(pane.state().proposalStatusMessage, QStringLiteral("Could not dismiss proposal (status 404)."));

        // Removing the peer; the status lines stay across reloads.
        QJsonObject miniRow;
        for (const QJsonObject& peer : pane.state().knownPeers) {
            if (peer.value(QStringLiteral("fingerprint")).toString() == mini)
                miniRow = peer;
        }
        waitForAction(pane, [&] { pane.removePeer(miniRow); });
        for (const QJsonObject& peer : pane.state().knownPeers)
            QVERIFY(peer.value(QStringLiteral("fingerprint")).toString() != mini);
        QCOMPARE(pane.state().connectStatusMessage, QStringLiteral("Could not reach 10.7.7.7:9."));
    }

    void handoffCriticSavesAndRollsBack()
    {
        MeshPrefsPane pane(m_viewModel.get(), {});
        waitForAction(pane, [&] { pane.saveHandoffCritic(true); });
        QVERIFY(pane.state().handoffCriticMeshEnabled);
        QCOMPARE(m_viewModel->preferenceValue(QStringLiteral("_config_mesh")).value(QStringLiteral("handoff_critic_enabled")),
                 QJsonValue(true));

        // A backend that refuses the save: the toggle goes back.
        StaticBackendEndpoint refusing(m_backend->baseUrl(), QStringLiteral("wrong-token"));
        PreferencesViewModel failing;
        failing.setBackend(&refusing);
        MeshPrefsPane offline(&failing, {});
        waitForAction(offline, [&] { offline.saveHandoffCritic(true); });
        QVERIFY(!offline.state().handoffCriticMeshEnabled);
        QVERIFY(!failing.preferenceValue(QStringLiteral("_config_mesh")).value(QStringLiteral("handoff_critic_enabled")).toBool());
    }

    // The handoff critic's switch: a toggle stores its key in the mesh section, the pane reloads,
    // and a pane on a fresh load shows it.
    void handoffCriticSwitchRoundTrip()
    {
        const auto loaded = [this](PreferencesViewModel& store) {
            store.setBackend(m_endpoint.get());
            QSignalSpy finished(&store, &PreferencesViewModel::loadFinished);
            store.loadPreferences(m_endpoint.get());
            return finished.wait(20000) || finished.count() > 0;
        };
        const auto criticBox = [](const MeshPrefsPane& pane) {
            return pane.findChild<QCheckBox*>(QStringLiteral("MeshHandoffCriticToggle"));
        };
        PreferencesViewModel store;
        QVERIFY(loaded(store));
        MeshPrefsPane pane(&store, {});
        QVERIFY(criticBox(pane));
        QCOMPARE(criticBox(pane)->text(), QStringLiteral("Handoff critic (mesh tasks)"));
        const bool before = criticBox(pane)->isChecked();
        waitForAction(pane, [&] { criticBox(pane)->click(); });
        QCOMPARE(pane.state().handoffCriticMeshEnabled, !before);
        PreferencesViewModel fresh;
        QVERIFY(loaded(fresh));
        QCOMPARE(fresh.preferenceValue(QStringLiteral("_config_mesh")).value(QStringLiteral("handoff_critic_enabled")),
                 QJsonValue(!before));
        // Shown again, the pane reloads.
        MeshPrefsPane again(&fresh, {});
        QSignalSpy reloaded(&again, &MeshPrefsPane::reloaded);
        again.reload();
        QVERIFY(reloaded.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(criticBox(again) && criticBox(again)->isChecked() == !before, 20000);
        waitForAction(pane, [&] { criticBox(pane)->click(); });
        QCOMPARE(pane.state().handoffCriticMeshEnabled, before);
    }

    // The rapport switches: a toggle stores its key through the relationship route, and a pane
    // reloaded afresh shows it.
    void rapportSwitchRoundTrip_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::newRow("remember") << "Remember mesh peer relationships" << "mesh_rapport_memory_enabled";
        QTest::newRow("mention") << "Mention mesh rapport in main chat" << "mesh_rapport_digest_in_main_chat";
    }
    void rapportSwitchRoundTrip()
    {
        QFETCH(QString, label);
        QFETCH(QString, key);
        const auto rapportBox = [label](const MeshPrefsPane& pane) -> QCheckBox* {
            for (QCheckBox* box : pane.findChildren<QCheckBox*>()) {
                if (box->text() == label)
                    return box;
            }
            return nullptr;
        };
        const auto stored = [this, key] {
            return meshTestObject(m_endpoint.get(), "GET", QStringLiteral("mesh/relationships/settings")).value(key);
        };
        MeshPrefsPane pane(m_viewModel.get(), {});
        QSignalSpy reloaded(&pane, &MeshPrefsPane::reloaded);
        pane.reload();
        QVERIFY(reloaded.wait(10000));
        QVERIFY(rapportBox(pane) && rapportBox(pane)->isEnabled());
        const bool before = rapportBox(pane)->isChecked();
        QCOMPARE(stored(), QJsonValue(before));
        waitForAction(pane, [&] { rapportBox(pane)->click(); });
        QCOMPARE(pane.state().meshRapportStatusMessage, QStringLiteral("Mesh rapport settings saved."));
        QCOMPARE(stored(), QJsonValue(!before));
        MeshPrefsPane again(m_viewModel.get(), {});
        QSignalSpy reloadedAgain(&again, &MeshPrefsPane::reloaded);
        again.reload();
        QVERIFY(reloadedAgain.wait(10000));
        QVERIFY(rapportBox(again));
        QCOMPARE(rapportBox(again)->isChecked(), !before);
        waitForAction(pane, [&] { rapportBox(pane)->click(); });
        QCOMPARE(stored(), QJsonValue(before));
    }

    void labels()
    {
        QCOMPARE(MeshPrefsPane::shortPeerLabel(QStringLiteral(" abcdefghijklmnopqrstuvwxyz ")), QStringLiteral("abcdefgh\u2026uvwxyz"));
        QCOMPARE(MeshPrefsPane::shortPeerLabel(QStringLiteral("  ")), QStringLiteral("unknown peer"));
        QCOMPARE(MeshPrefsPane::shortPeerLabel(QStringLiteral("short")), QStringLiteral("short"));
        bool error = false;
        QCOMPARE(MeshPrefsPane::discoveryStatusLines({}, QJsonObject{{QStringLiteral("last_error"), QStringLiteral("no multicast")},
                                                                      {QStringLiteral("running"), true}},
                                                     &error),
                 QStringList{QStringLiteral("Discovery error: no multicast")});
        QVERIFY(error);
        QCOMPARE(MeshPrefsPane::discoveryStatusLines(QJsonObject{{QStringLiteral("hostname"), QStringLiteral("me")}},
                                                     QJsonObject{{QStringLiteral("running"), true},
                                                                 {QStringLiteral("advertised_addresses"), QJsonArray{QStringLiteral("10.0.0.2")}}}),
                 (QStringList{QStringLiteral("This computer is advertising: 10.0.0.2"), QStringLiteral("Mesh identity: me")}));
        QVERIFY(MeshPrefsPane::discoveryStatusLines({}, QJsonObject{{QStringLiteral("running"), false}}).isEmpty());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance appearance;
        stage(QStringLiteral("test/mesh/known_peers"),
              QJsonObject{{QStringLiteral("fingerprint"), QStringLiteral("fp-render-0123456789")},
                          {QStringLiteral("hostname"), QStringLiteral("studio.local")},
                          {QStringLiteral("mesh_intro_hint"), QStringLiteral("the studio machine")}});
        stage(QStringLiteral("test/mesh/peers/pending"), QJsonObject{{QStringLiteral("hostname"), QStringLiteral("lab.local")}});
        MeshPrefsPane pane(m_viewModel.get(), {});
        pane.resize(620, 1800);
        QSignalSpy reloaded(&pane, &MeshPrefsPane::reloaded);
        pane.show();
        QVERIFY(reloaded.wait(10000));
        QTest::qWait(50);
        QVERIFY(pane.findChild<QScrollArea*>()->widget()->grab().save(shotPath(QStringLiteral("mesh-prefs-") + appearance.suffix())));
    }

    void destructiveButtonsAskFirst()
    {
        const QString studio = QStringLiteral("fp-studio-0123456789abcdef");
        stage(QStringLiteral("test/mesh/known_peers"),
              QJsonObject{{QStringLiteral("fingerprint"), studio}, {QStringLiteral("hostname"), QStringLiteral("studio.local")}});
        stage(QStringLiteral("test/mesh/proposals"),
              QJsonObject{{QStringLiteral("peer_fingerprint"), studio},
                          {QStringLiteral("payload"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("note")}}}});
        MeshPrefsPane pane(m_viewModel.get(), {});
        QSignalSpy reloaded(&pane, &MeshPrefsPane::reloaded);
        pane.resize(720, 1400);
        pane.show();
        QVERIFY(reloaded.wait(10000));
        const auto knows = [&pane, studio] {
            return std::any_of(pane.state().knownPeers.begin(), pane.state().knownPeers.end(),
                               [studio](const QJsonObject& peer) { return peer.value("fingerprint").toString() == studio; });
        };
        const auto question = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
        const qsizetype proposals = pane.state().proposals.size();
        QVERIFY(proposals > 0 && knows());

        // Cancel leaves everything as it was.
        for (const QString& name : {QStringLiteral("MeshRemovePeer"), QStringLiteral("MeshClearAllProposals")}) {
            QPushButton* button = pane.findChild<QPushButton*>(name);
            QVERIFY2(button, qPrintable(name));
            button->click();
            QTRY_VERIFY(question() != nullptr);
            question()->button(QMessageBox::Cancel)->click();
            QTRY_VERIFY(question() == nullptr);
        }
        QTest::qWait(300);
        QVERIFY(knows());
        QCOMPARE(pane.state().proposals.size(), proposals);

        // The destructive answer runs the change.
        QPushButton* remove = nullptr;
        for (QPushButton* button : pane.findChildren<QPushButton*>(QStringLiteral("MeshRemovePeer"))) {
            const QList<QLabel*> labels = button->parentWidget()->findChildren<QLabel*>();
            if (std::any_of(labels.begin(), labels.end(), [studio](QLabel* label) { return label->text() == studio; }))
                remove = button;
        }
        QVERIFY(remove);
        QSignalSpy done(&pane, &MeshPrefsPane::actionFinished);
        remove->click();
        QTRY_VERIFY(question() != nullptr);
        QCOMPARE(question()->text(), QStringLiteral("Remove studio.local?"));
        const QList<QAbstractButton*> buttons = question()->buttons();
        const auto confirm = std::find_if(buttons.begin(), buttons.end(),
                                          [](QAbstractButton* b) { return b->text() == QStringLiteral("Remove"); });
        QVERIFY(confirm != buttons.end());
        (*confirm)->click();
        QVERIFY(done.wait(10000));
        QVERIFY(!knows());
    }
};

KAVO_TEST(TestMeshPrefsPane)
#include "TestMeshPrefsPane.moc"
