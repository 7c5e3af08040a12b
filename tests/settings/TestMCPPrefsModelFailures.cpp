#include "app/PreferencesViewModel.h"
#include "app/PythonBackend.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/MCPPrefsModel.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <optional>

// What the connected-tools operations show when the backend refuses or answers nonsense: the
// reply's own "error", else the operation's text with the status, or its invalid-reply text.
class TestMCPPrefsModelFailures : public QObject
{
    Q_OBJECT
private:
    using Start = std::function<void(MCPPrefsModel&)>;
    using Ended = void (MCPPrefsModel::*)();
    using ErrorField = std::optional<QString> MCPPrefsModel::State::*;

    struct Operation
    {
        Start start;
        Ended ended;
        ErrorField error;
    };

    static Operation operation(const QString& name)
    {
        if (name == QLatin1String("status"))
            return {[](MCPPrefsModel& m) { m.loadStatus(); }, &MCPPrefsModel::statusLoaded, &MCPPrefsModel::State::statusError};
        if (name == QLatin1String("health"))
            return {[](MCPPrefsModel& m) { m.checkHealth(); }, &MCPPrefsModel::healthChecked, &MCPPrefsModel::State::statusError};
        if (name == QLatin1String("discover"))
            return {[](MCPPrefsModel& m) { m.discoverTools(); }, &MCPPrefsModel::discoveryEnded, &MCPPrefsModel::State::statusError};
        if (name == QLatin1String("presets"))
            return {[](MCPPrefsModel& m) { m.loadPresets(); }, &MCPPrefsModel::presetsLoaded, &MCPPrefsModel::State::configError};
        return {[](MCPPrefsModel& m) { m.previewImport(QStringLiteral("/nowhere/mcp.json")); }, &MCPPrefsModel::importPreviewEnded,
                &MCPPrefsModel::State::configError};
    }

private slots:
    void failureTextsNameTheOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");

        QTest::newRow("status refused") << "status" << 500 << QByteArray("{}") << "Status request failed (500).";
        QTest::newRow("status nonsense") << "status" << 200 << QByteArray("[1]") << "Invalid status response.";
        QTest::newRow("health refused with its reason") << "health" << 503 << QByteArray("{\"error\":\"SDK missing\"}")
                                                        << "SDK missing";
        QTest::newRow("health nonsense") << "health" << 200 << QByteArray("not json") << "Invalid health response.";
        QTest::newRow("discover refused") << "discover" << 502 << QByteArray() << "Discover failed (502).";
        QTest::newRow("discover nonsense") << "discover" << 200 << QByteArray("[]") << "Discover response was invalid.";
        QTest::newRow("presets refused") << "presets" << 404 << QByteArray("{}") << "Preset load failed (404).";
        QTest::newRow("presets nonsense") << "presets" << 200 << QByteArray("7") << "Preset response was invalid.";
        QTest::newRow("preview refused with its reason") << "preview" << 400 << QByteArray("{\"error\":\"No such file.\"}")
                                                         << "No such file.";
        QTest::newRow("preview nonsense") << "preview" << 200 << QByteArray("\"x\"") << "Invalid import preview response.";
    }

    void failureTextsNameTheOperation()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);

        ScriptedHttpServer server([status, body](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(PythonBackend::State::ready());
        PreferencesViewModel store;
        store.setBackend(&endpoint);
        MCPPrefsModel model(&store);
        const Operation op = TestMCPPrefsModelFailures::operation(operation);
        QSignalSpy ended(&model, op.ended);
        op.start(model);
        QVERIFY(ended.wait(20000));
        QCOMPARE(model.state().*op.error, std::optional<QString>(shown));
    }

    void aNewRunClearsTheLastFailure()
    {
        bool refuse = true;
        ScriptedHttpServer server([&refuse](const ScriptedHttpServer::Request&) {
            return refuse ? ScriptedHttpServer::json(500, "{}") : ScriptedHttpServer::json(200, "[1]");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(PythonBackend::State::ready());
        PreferencesViewModel store;
        store.setBackend(&endpoint);
        MCPPrefsModel model(&store);
        QSignalSpy ended(&model, &MCPPrefsModel::presetsLoaded);
        model.loadPresets();
        QVERIFY(ended.wait(20000));
        QCOMPARE(model.state().configError, std::optional<QString>(QStringLiteral("Preset load failed (500).")));
        refuse = false;
        bool clearedWhileRunning = false;
        connect(&model, &MCPPrefsModel::changed, this, [&] { clearedWhileRunning |= !model.state().configError.has_value(); });
        model.loadPresets();
        QVERIFY(ended.wait(20000));
        QVERIFY(clearedWhileRunning);
        QCOMPARE(model.state().configError, std::optional<QString>(QStringLiteral("Preset response was invalid.")));
    }
};

KAVO_TEST(TestMCPPrefsModelFailures)
#include "TestMCPPrefsModelFailures.moc"
