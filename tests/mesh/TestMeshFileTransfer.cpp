#include "app/StaticBackendEndpoint.h"
#include "mesh/MeshFileTransferCoordinator.h"
#include "mesh/MeshFileTransferPresenter.h"
#include "mesh/MeshFileTransferReceiveSheet.h"
#include "mesh/MeshFileTransferSendSheet.h"
#include "mesh/MeshTransferProgressRing.h"
#include "mesh/MeshTestSupport.h"
#include "app/KavoNotifications.h"
#include "platform/Notifications.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Mesh file transfers against the stand-in: offers found and presented, accepted into a folder
// (429 retries, failures), declined, postponed; files sent and peers reconnected from the send sheet.
class TestMeshFileTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    QList<std::pair<QString, QString>> m_notified;

    QString stageOffer(const QJsonArray& files, const QJsonObject& extra = {})
    {
        QJsonObject body = extra;
        body.insert(QStringLiteral("sender_hostname"), QStringLiteral("studio.local"));
        body.insert(QStringLiteral("sender_fingerprint"), QStringLiteral("fp-studio-0123456789abcdef"));
        body.insert(QStringLiteral("files"), files);
        return meshTestObject(m_endpoint.get(), "POST", QStringLiteral("test/mesh/file_transfers/inbound"), body)
            .value(QStringLiteral("transfer_id"))
            .toString();
    }

    static QJsonObject offeredFile(const QString& relpath, const QString& content)
    {
        return {{QStringLiteral("relpath"), relpath}, {QStringLiteral("content"), content}};
    }

    // The offer as the coordinator would hand it over.
    MeshInboundOfferSheetItem listedOffer(const QString& transferID)
    {
        const QJsonObject pending = meshTestObject(m_endpoint.get(), "GET", QStringLiteral("mesh/file_transfers/inbound/pending"));
        for (const QJsonValue& value : pending.value(QStringLiteral("pending")).toArray()) {
            if (value.toObject().value(QStringLiteral("transfer_id")).toString() == transferID)
                return {transferID, value.toObject()};
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
        MeshFileTransferCoordinator::offerNotifier() = [this](const QString& sender, const QString& id) {
            m_notified.append({sender, id});
        };
    }

    void cleanupTestCase()
    {
        MeshFileTransferCoordinator::offerNotifier() = nullptr;
        m_endpoint.reset();
        m_backend.reset();
    }

    void coordinatorPresentsOffersOneAtATime()
    {
        m_notified.clear();
        const QString first = stageOffer({offeredFile(QStringLiteral("a.txt"), QStringLiteral("A"))});
        const QString second = stageOffer({offeredFile(QStringLiteral("b.txt"), QStringLiteral("B"))});
        MeshFileTransferCoordinator coordinator;
        coordinator.startPolling(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.receiveSheetOffer().has_value(), 5000);
        QCOMPARE(coordinator.receiveSheetOffer()->id, first);
        QCOMPARE(m_notified, (QList<std::pair<QString, QString>>{{QStringLiteral("studio.local"), first}}));
        // While it is on screen nothing else is presented.
        QTest::qWait(1800);
        QCOMPARE(coordinator.receiveSheetOffer()->id, first);
        QCOMPARE(m_notified.size(), 1);

        coordinator.snooze(first, 2.5);
        QVERIFY(!coordinator.receiveSheetOffer());
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.receiveSheetOffer() && coordinator.receiveSheetOffer()->id == second, 5000);
        coordinator.markHandled(QStringLiteral("not-on-screen"));
        QCOMPARE(coordinator.receiveSheetOffer()->id, second);
        coordinator.markHandled(second);
        QVERIFY(!coordinator.receiveSheetOffer());
        // The postponed one comes back once its time is up, announced again.
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.receiveSheetOffer() && coordinator.receiveSheetOffer()->id == first, 6000);
        QCOMPARE(m_notified.last().second, first);
        coordinator.markHandled(first);
        QTest::qWait(1800);
        QVERIFY(!coordinator.receiveSheetOffer());

        // A backend that is not ready is not asked.
        coordinator.stopPolling();
        QVERIFY(!coordinator.isPolling());
    }

    void receiveAcceptsIntoTheFolderWithRetries()
    {
        const QString id = stageOffer({offeredFile(QStringLiteral("notes.txt"), QStringLiteral("one")),
                                       offeredFile(QStringLiteral("deep/inner.txt"), QStringLiteral("two"))},
                                      {{QStringLiteral("session_id"), QStringLiteral("s-77")}});
        const MeshInboundOfferSheetItem item = listedOffer(id);
        QCOMPARE(item.id, id);
        QStringList handled;
        MeshFileTransferReceiveSheet sheet(item, m_endpoint.get(), [&](const QString& t) { handled.append(t); }, {});
        QCOMPARE(sheet.sessionID(), std::optional<QString>(QStringLiteral("s-77")));
        QTemporaryDir folder;
        QVERIFY(meshTestCall(m_endpoint.get(), "POST", QStringLiteral("test/mesh/file_transfers/throttle"),
                             QJsonObject{{QStringLiteral("count"), 2}}));
        QList<MeshReceiveDownloadState::Kind> kinds;
        connect(&sheet, &MeshFileTransferReceiveSheet::downloadStateChanged, this,
                [&] { kinds.append(sheet.downloadState().kind); });
        sheet.acceptInto(folder.path());
        QVERIFY(!sheet.laterButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(int(sheet.downloadState().kind), int(MeshReceiveDownloadState::Kind::Finished), 10000);
        QVERIFY(kinds.contains(MeshReceiveDownloadState::Kind::Preparing));
        QVERIFY(kinds.contains(MeshReceiveDownloadState::Kind::Fetching));
        const QString real = QDir(folder.path()).canonicalPath();
        QCOMPARE(sheet.downloadState().paths,
                 (QStringList{real + QStringLiteral("/notes.txt"), real + QStringLiteral("/deep/inner.txt")}));
        QFile inner(folder.filePath(QStringLiteral("deep/inner.txt")));
        QVERIFY(inner.open(QIODevice::ReadOnly));
        QCOMPARE(inner.readAll(), QByteArray("two"));
        QCOMPARE(sheet.primaryButton()->text(), QStringLiteral("Done"));
        QVERIFY(sheet.laterButton()->isEnabled() && sheet.declineButton()->isEnabled());
        QVERIFY(!sheet.errorMessage());
        QVERIFY(handled.isEmpty());
        sheet.done();
        QCOMPARE(handled, QStringList{id});
    }

    void receiveFailuresAndDecline()
    {
        // Prepare into a folder that is not there: the backend's text is shown, the state is idle.
        const QString id = stageOffer({offeredFile(QStringLiteral("x.txt"), QStringLiteral("x"))});
        QStringList handled;
        MeshFileTransferReceiveSheet sheet(listedOffer(id), m_endpoint.get(), [&](const QString& t) { handled.append(t); }, {});
        sheet.acceptInto(QStringLiteral("/nonexistent/kavo-folder"));
        QTRY_VERIFY_WITH_TIMEOUT(sheet.errorMessage().has_value(), 5000);
        QCOMPARE(*sheet.errorMessage(), QStringLiteral("Choose an existing folder."));
        QCOMPARE(int(sheet.downloadState().kind), int(MeshReceiveDownloadState::Kind::Idle));
        sheet.clearErrorMessage();

        // An unsafe path in the offer fails that file; nothing lands outside the folder.
        const QString unsafe = stageOffer({offeredFile(QStringLiteral("../escape.txt"), QStringLiteral("x"))});
        MeshFileTransferReceiveSheet unsafeSheet(listedOffer(unsafe), m_endpoint.get(), {}, {});
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("inbox"));
        QVERIFY(QDir().mkpath(folder));
        unsafeSheet.acceptInto(folder);
        QTRY_VERIFY_WITH_TIMEOUT(unsafeSheet.errorMessage().has_value(), 5000);
        QVERIFY(unsafeSheet.errorMessage()->startsWith(QStringLiteral("Refused an unsafe file path")));
        QVERIFY(!QFile::exists(parent.filePath(QStringLiteral("escape.txt"))));

        // Without a backend address: "Backend URL missing."; decline sends nothing and stays open.
        StaticBackendEndpoint idle;
        MeshFileTransferReceiveSheet offline(listedOffer(id), &idle, [&](const QString& t) { handled.append(t); }, {});
        offline.acceptInto(folder);
        QTRY_VERIFY_WITH_TIMEOUT(offline.errorMessage().has_value(), 10000);
        QCOMPARE(*offline.errorMessage(), QStringLiteral("Backend URL missing."));
        offline.decline();
        QTest::qWait(200);
        QVERIFY(handled.isEmpty());

        // Decline reaches the backend and finishes the offer.
        sheet.decline();
        QTRY_COMPARE_WITH_TIMEOUT(handled, QStringList{id}, 5000);
        const QJsonObject state = meshTestObject(m_endpoint.get(), "GET", QStringLiteral("test/mesh/file_transfers/inbound/") + id);
        QCOMPARE(state.value(QStringLiteral("status")).toString(), QStringLiteral("declined"));
    }

    void presenterShowsAndClosesTheSheets()
    {
        stageOffer({offeredFile(QStringLiteral("p.txt"), QStringLiteral("p"))});
        QWidget window;
        window.resize(800, 600);
        window.show();
        MeshFileTransferCoordinator coordinator;
        MeshFileTransferPresenter presenter(&coordinator, m_endpoint.get(), &window);
        coordinator.startPolling(m_endpoint.get());
        // Earlier tests left offers pending: the first one not finished here is presented.
        QTRY_VERIFY_WITH_TIMEOUT(presenter.receiveSheet() != nullptr, 5000);
        QCOMPARE(presenter.receiveSheet()->item().id, coordinator.receiveSheetOffer()->id);
        presenter.receiveSheet()->later();
        QTRY_VERIFY_WITH_TIMEOUT(!presenter.receiveSheet(), 10000);
        QVERIFY(!coordinator.receiveSheetOffer());

        Notifications::post(KavoNotification::openMeshFileSend);
        QTRY_VERIFY_WITH_TIMEOUT(presenter.sendSheet() != nullptr, 10000);
        QVERIFY(coordinator.showSendSheet());
        presenter.sendSheet()->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator.showSendSheet(), 10000);
        coordinator.stopPolling();
    }

    void sendSheetSendsAndReconnects()
    {
        // No session yet: a trusted peer with an address gets a reconnect button; 202 asks for approval.
        meshTestCall(m_endpoint.get(), "POST", QStringLiteral("test/mesh/known_peers"),
                     QJsonObject{{QStringLiteral("fingerprint"), QStringLiteral("fp-ask")},
                                 {QStringLiteral("hostname"), QStringLiteral("ask.local")}});
        meshTestCall(m_endpoint.get(), "POST", QStringLiteral("test/mesh/discovered"),
                     QJsonObject{{QStringLiteral("fingerprint"), QStringLiteral("fp-den")},
                                 {QStringLiteral("hostname"), QStringLiteral("den.local")},
                                 {QStringLiteral("address"), QStringLiteral("10.1.1.2")},
                                 {QStringLiteral("port"), 7100},
                                 {QStringLiteral("requires_approval"), true}});
        MeshFileTransferSendSheet sheet(m_endpoint.get());
        QSignalSpy loaded(&sheet, &MeshFileTransferSendSheet::peersLoaded);
        QVERIFY(loaded.wait(5000));
        sheet.reconnect(QStringLiteral("10.1.1.2"), 7100);
        QTRY_VERIFY_WITH_TIMEOUT(sheet.errorMessage().has_value(), 5000);
        QVERIFY(sheet.errorMessage()->startsWith(QStringLiteral("The peer is asking for approval")));
        sheet.clearErrorMessage();
        sheet.reconnect(QStringLiteral("10.9.9.9"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(sheet.errorMessage().has_value(), 5000);
        QCOMPARE(*sheet.errorMessage(), QStringLiteral("Could not reach 10.9.9.9:1."));
        sheet.clearErrorMessage();

        // A reachable peer connects; the reload shows its session and the transfer box.
        meshTestCall(m_endpoint.get(), "POST", QStringLiteral("test/mesh/discovered"),
                     QJsonObject{{QStringLiteral("fingerprint"), QStringLiteral("fp-open")},
                                 {QStringLiteral("hostname"), QStringLiteral("open.local")},
                                 {QStringLiteral("address"), QStringLiteral("10.1.1.3")},
                                 {QStringLiteral("port"), 7100}});
        QSignalSpy reconnected(&sheet, &MeshFileTransferSendSheet::reconnectFinished);
        sheet.reconnect(QStringLiteral("10.1.1.3"), 7100);
        QVERIFY(reconnected.wait(5000));
        QVERIFY(!sheet.errorMessage());
        int openIndex = -1;
        for (int i = 0; i < sheet.sessions().size(); ++i) {
            if (sheet.sessions().at(i).value(QStringLiteral("peer_fingerprint")).toString() == QLatin1String("fp-open"))
                openIndex = i;
        }
        QVERIFY(openIndex >= 0);
        sheet.setSelectedSessionIndex(openIndex);
        QVERIFY(sheet.sendButton() && !sheet.sendButton()->isEnabled());

        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("report.txt"));
        QVERIFY(!writeTestFile(path, QByteArray("quarterly")).isEmpty());
        sheet.handlePickedFiles({QUrl::fromLocalFile(path)});
        QVERIFY(sheet.sendButton()->isEnabled());
        QSignalSpy sent(&sheet, &MeshFileTransferSendSheet::sendFinished);
        sheet.sendFiles();
        QVERIFY(sent.wait(5000));
        QCOMPARE(sent.first().first().toBool(), true);
        const QString peerFolder = QDir::homePath() + QStringLiteral("/.kavo/mesh/peers/fp-open");
        const QStringList transfers = QDir(peerFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(transfers.size(), 1);
        QVERIFY(QFile::exists(peerFolder + u'/' + transfers.first() + QStringLiteral("/report.txt")));

        // A file that disappeared: the backend's refusal is the alert's text; the pick stays.
        MeshFileTransferSendSheet again(m_endpoint.get());
        QSignalSpy reloaded(&again, &MeshFileTransferSendSheet::peersLoaded);
        QVERIFY(reloaded.wait(5000));
        again.handlePickedFiles({QUrl::fromLocalFile(files.filePath(QStringLiteral("gone.txt")))});
        again.sendFiles();
        QTRY_VERIFY_WITH_TIMEOUT(again.errorMessage().has_value(), 5000);
        QCOMPARE(*again.errorMessage(), QStringLiteral("Cannot read gone.txt."));
        QCOMPARE(again.pickedURLs().size(), 1);
    }

    void rendersSheets_data() { addAppearanceRows(); }
    void rendersSheets()
    {
        RowAppearance appearance;
        const QString id = stageOffer({offeredFile(QStringLiteral("photos/beach.jpg"), QString(2048, u'x')),
                                       offeredFile(QStringLiteral("notes.md"), QStringLiteral("n"))});
        MeshFileTransferReceiveSheet receive(listedOffer(id), m_endpoint.get(), {}, {});
        receive.resize(520, 520);
        receive.show();
        QVERIFY(receive.grab().save(shotPath(QStringLiteral("mesh-receive-") + appearance.suffix())));

        MeshTransferProgressRing ring;
        ring.setProgress(0.6);
        QCOMPARE(ring.percentText(), QStringLiteral("60%"));
        ring.setProgress(1.3);
        QCOMPARE(ring.percentText(), QStringLiteral("100%"));
        QCOMPARE(ring.accessibleName(), QStringLiteral("Transfer progress 100 percent"));
        ring.setProgress(-0.2);
        QCOMPARE(ring.percentText(), QStringLiteral("0%"));

        MeshFileTransferSendSheet send(m_endpoint.get());
        QSignalSpy loaded(&send, &MeshFileTransferSendSheet::peersLoaded);
        QVERIFY(loaded.wait(5000));
        send.resize(520, 560);
        send.show();
        QTest::qWait(50);
        QVERIFY(send.grab().save(shotPath(QStringLiteral("mesh-send-") + appearance.suffix())));
    }
};

KAVO_TEST(TestMeshFileTransfer)
#include "TestMeshFileTransfer.moc"
