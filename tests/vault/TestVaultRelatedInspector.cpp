#include "app/BackendTestHttp.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/AppClock.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "vault/VaultRelatedInspectorModel.h"
#include "vault/VaultRelatedInspectorReloadGate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <chrono>
#include <tuple>

namespace {

// A gate whose handler records each row and takes `runMs` to finish.
struct RecordingGate
{
    VaultRelatedInspectorReloadGate gate;
    QStringList rows;
    int runMs = 0;

    static QCoro::Task<> record(CancelToken token, RecordingGate* self, QString row)
    {
        self->rows.append(row);
        if (self->runMs > 0)
            co_await token.sleep(std::chrono::milliseconds(self->runMs));
    }

    RecordingGate()
    {
        gate.setHandler([this](CancelToken token, QString row) { return record(token, this, row); });
    }
};

// Two linked notes and one sharing their words, in a running stand-in.
struct InspectorStandin
{
    StandinBackend backend;
    StaticBackendEndpoint endpoint;
    QHash<QString, QString> ids;

    bool start()
    {
        if (!backend.start())
            return false;
        endpoint.setReady(backend.baseUrl(), backend.token());
        for (const auto& [key, title, text] :
             {std::tuple{"roses", "Roses", "Roses need pruning and sunshine. See [[Compost]]."},
              std::tuple{"compost", "Compost", "Compost feeds the beds."},
              std::tuple{"pruning", "Pruning guide", "Pruning roses in sunshine: pruning shears and roses."}}) {
            QUrl url = backend.baseUrl();
            url.setPath(QStringLiteral("/captures"));
            const QJsonObject body{{"text", text}, {"title", title}, {"source", "vault"},
                                   {"metadata", QJsonObject{{"triage_state", "filed"}, {"allow_duplicate", true}}}};
            const BackendTestSupport::HttpResult created = BackendTestSupport::request(
                "POST", url, backend.token(), QJsonDocument(body).toJson(QJsonDocument::Compact));
            ids.insert(QString::fromLatin1(key),
                       created.body.value("capture").toObject().value("id").toString());
        }
        return true;
    }
};

QCoro::Task<> reloadBoth(CancelToken token, VaultRelatedInspectorModel* model, QString noteID)
{
    QCoro::Task<> suggestions = model->reloadSuggestions(token, noteID);
    co_await token.task(std::move(suggestions));
    QCoro::Task<> topicMix = model->reloadTopicMix(token, noteID);
    co_await token.task(std::move(topicMix));
}

} // namespace

// The related-notes inspector: its reload gate (coalescing, throttle, pending row) and its two
// reloads against the stand-in, including a clear that makes a reply in flight stale.
class TestVaultRelatedInspector : public QObject
{
    Q_OBJECT
private slots:
    void requestsOfOneTurnBecomeOneReload()
    {
        RecordingGate recording;
        recording.gate.requestReload(QStringLiteral("a"));
        recording.gate.requestReload(QStringLiteral("b"));
        recording.gate.requestReload(QStringLiteral("c"));
        QCOMPARE(recording.gate.pendingRow(), std::optional<QString>(QStringLiteral("c")));
        QTRY_COMPARE(recording.rows, QStringList{QStringLiteral("c")});
        QVERIFY(!recording.gate.pendingRow());
    }

    void requestsDuringARunLeaveOnlyTheNewestRow()
    {
        RecordingGate recording;
        recording.runMs = 300;
        recording.gate.requestReload(QStringLiteral("a"));
        QTRY_VERIFY(recording.gate.isRunning());
        recording.gate.requestReload(QStringLiteral("b"));
        recording.gate.requestReload(QStringLiteral("c"));
        QTRY_COMPARE_WITH_TIMEOUT(recording.rows, (QStringList{QStringLiteral("a"), QStringLiteral("c")}), 10000);
        QTRY_VERIFY(!recording.gate.isRunning());
        QTest::qWait(VaultRelatedInspectorReloadGate::kThrottleMs + 200);
        QCOMPARE(recording.gate.runCount(), 2);
    }

    void theThrottleSpacesReloadsUntilItIsReset()
    {
        ManualClock clock;
        RecordingGate recording;
        recording.gate.setClock(clock);
        recording.gate.requestReload(QStringLiteral("a"));
        clock.advance(0); // requests of one turn wait for nothing else
        QTRY_COMPARE_WITH_TIMEOUT(recording.rows.size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!recording.gate.isRunning(), 10000);
        recording.gate.requestReload(QStringLiteral("b"));
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(VaultRelatedInspectorReloadGate::kThrottleMs));
        clock.advance(VaultRelatedInspectorReloadGate::kThrottleMs - 1);
        QCOMPARE(recording.rows.size(), 1); // still within the interval
        clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(recording.rows.size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!recording.gate.isRunning(), 10000);

        // A reset lets a waiting row run at once; a dropped row never runs.
        recording.gate.requestReload(QStringLiteral("c"));
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(VaultRelatedInspectorReloadGate::kThrottleMs));
        recording.gate.resetThrottle();
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(0));
        clock.advance(0);
        QTRY_COMPARE_WITH_TIMEOUT(recording.rows.size(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!recording.gate.isRunning(), 10000);
        recording.gate.requestReload(QStringLiteral("d"));
        recording.gate.dropPendingRow();
        QCOMPARE(clock.msUntilNext(), std::nullopt);
        clock.advance(VaultRelatedInspectorReloadGate::kThrottleMs * 2);
        QCOMPARE(recording.rows, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }

    void reloadsFillSuggestionsAndTopicMix()
    {
        InspectorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultRelatedInspectorModel model;
        model.setBackend(&standin.endpoint);
        model.setProjectIDProvider([] { return QString(); });
        model.clear(true);
        QVERIFY(model.suggestionsLoading());
        QVERIFY(model.topicMixLoading());
        model.reloadGate()->setHandler(
            [&model](CancelToken token, QString noteID) { return reloadBoth(token, &model, noteID); });
        model.reloadGate()->requestReload(standin.ids.value("roses"));
        QTRY_VERIFY(!model.suggestionsLoading() && !model.topicMixLoading());
        QCOMPARE(model.suggestions().size(), 1);
        QCOMPARE(model.suggestions().first().noteId, standin.ids.value("pruning"));
        QVERIFY(model.suggestions().first().sharedTerms.contains(QStringLiteral("pruning")));
        QVERIFY(!model.refreshError());
        QVERIFY(!model.topicMixPills().isEmpty());
        QVERIFY(model.topicMixDegraded());

        // A project the note is not in: no suggestions, and the note keeps its own topics.
        model.setProjectIDProvider([] { return QStringLiteral("elsewhere"); });
        model.reloadGate()->resetThrottle();
        model.reloadGate()->requestReload(standin.ids.value("roses"));
        QTRY_VERIFY(model.suggestions().isEmpty());
        QTRY_VERIFY(!model.topicMixLoading());
        QVERIFY(!model.topicMixPills().isEmpty());

        // A failure keeps no rows of its own and says why.
        model.reloadGate()->resetThrottle();
        model.reloadGate()->requestReload(QStringLiteral("missing"));
        QTRY_VERIFY(model.refreshError().has_value());
        QCOMPARE(*model.refreshError(), QStringLiteral("note not found"));
        QTRY_COMPARE(model.topicMixMessage(), std::optional<QString>(QStringLiteral("note not found")));
    }

    void aClearMakesARunningReloadStale()
    {
        InspectorStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        VaultRelatedInspectorModel model;
        model.setBackend(&standin.endpoint);
        OwnedTask reload;
        reload.start([&model, &standin](CancelToken token) {
            return model.reloadSuggestions(token, standin.ids.value("roses"));
        });
        QVERIFY(model.suggestionsLoading());
        const quint64 before = model.suggestionsGeneration();
        model.clear(false);
        QVERIFY(model.suggestionsGeneration() > before);
        QTRY_VERIFY(!reload.isRunning());
        // The reply came back for an older generation: nothing was written.
        QVERIFY(model.suggestions().isEmpty());
        QVERIFY(!model.suggestionsLoading());
        QVERIFY(!model.refreshError());
    }

    void withoutABackendTheReloadSaysSo()
    {
        VaultRelatedInspectorModel model;
        StaticBackendEndpoint endpoint;
        model.setBackend(&endpoint);
        OwnedTask reload;
        reload.start([&model](CancelToken token) { return model.reloadTopicMix(token, QStringLiteral("n")); });
        QTRY_VERIFY(!reload.isRunning());
        QVERIFY(!model.topicMixLoading());
        QVERIFY(model.topicMixMessage().has_value());
    }
};

KAVO_TEST(TestVaultRelatedInspector)
#include "TestVaultRelatedInspector.moc"
