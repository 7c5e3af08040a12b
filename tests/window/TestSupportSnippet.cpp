#include "app/PythonBackend.h"
#include "support/TestRegistry.h"
#include "window/SupportSnippet.h"

#include <QTest>

// The report "Copy support snippet" puts on the clipboard, for each state of the backend.
class TestSupportSnippet : public QObject
{
    Q_OBJECT
private slots:
    void namesTheBackendState_data()
    {
        QTest::addColumn<int>("state"); // -1: no backend
        QTest::addColumn<QString>("line");
        using Kind = BackendState::Kind;
        QTest::newRow("no backend") << -1 << "\nBackend: idle\n";
        QTest::newRow("idle") << int(Kind::Idle) << "\nBackend: idle\n";
        QTest::newRow("starting") << int(Kind::Starting) << "\nBackend: starting\n";
        QTest::newRow("ready") << int(Kind::Ready) << "\nBackend: ready\n";
    }

    void namesTheBackendState()
    {
        QFETCH(int, state);
        QFETCH(QString, line);
        SupportSnippetInputs inputs;
        inputs.now = QDateTime(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC);
        inputs.activeModelName = QStringLiteral("tiny-model");
        if (state == int(BackendState::Kind::Idle))
            inputs.backendState = BackendState::idle();
        else if (state == int(BackendState::Kind::Starting))
            inputs.backendState = BackendState::starting();
        else if (state == int(BackendState::Kind::Ready))
            inputs.backendState = BackendState::ready();
        const QString snippet = supportSnippet(inputs);
        QVERIFY(snippet.startsWith(QStringLiteral("Kavo diagnostics report (kavo-diagnostics-v1)\n")));
        QVERIFY2(snippet.contains(line), qPrintable(snippet));
        QVERIFY(snippet.contains(QStringLiteral("\nActive model: tiny-model\n")));
    }

    void aFailedStartReportsItsOutputWithoutTheToken()
    {
        SupportSnippetInputs inputs;
        inputs.now = QDateTime(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC);
        inputs.backendState = BackendState::failed(QStringLiteral("The backend exited."));
        inputs.authToken = QStringLiteral("tok-5a9d2e71c4");
        inputs.backendErrorOutput = QStringLiteral("Traceback: bad token tok-5a9d2e71c4");
        const QString snippet = supportSnippet(inputs);
        QVERIFY2(snippet.contains(QStringLiteral("The backend exited.")), qPrintable(snippet));
        QVERIFY(snippet.contains(QStringLiteral("Traceback: bad token")));
        QVERIFY(!snippet.contains(inputs.authToken));
    }

    void currentReadsTheBackend()
    {
        const SupportSnippetInputs none = SupportSnippetInputs::current(nullptr);
        QVERIFY(!none.backendState);
        PythonBackend idle;
        const SupportSnippetInputs inputs = SupportSnippetInputs::current(&idle);
        QVERIFY(inputs.backendState && inputs.backendState->kind() == BackendState::Kind::Idle);
        QVERIFY(inputs.now.isValid());
    }
};

KAVO_TEST(TestSupportSnippet)
#include "TestSupportSnippet.moc"
