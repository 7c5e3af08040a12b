#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/NetworkPrefsPane.h"
#include "settings/ProfilePrefsPane.h"
#include "support/StandinPreferences.h"
#include "support/StandinTestRoutes.h"
#include "support/TestRegistry.h"

#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <functional>
#include <memory>

// The texts each settings pane shows when a request gives no usable reply: the pane's own where
// it has one, so a move of a pane onto the shared request kit cannot replace them unnoticed. Each
// pane is loaded from the stand-in first, then its backend goes away in one of three ways.
class TestPaneFailureTexts : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    // The backend a row's request meets: none (nothing is sent), an address nothing listens on,
    // or a server that takes the connection and never answers.
    struct LostBackend
    {
        std::unique_ptr<StaticBackendEndpoint> endpoint;
        std::unique_ptr<QTcpServer> silent;
    };

    static LostBackend lostBackend(const QString& kind)
    {
        LostBackend lost;
        if (kind == QLatin1String("not ready"))
            return lost;
        QUrl address = unreachableLoopbackURL();
        if (kind == QLatin1String("timed out")) {
            lost.silent = std::make_unique<QTcpServer>();
            if (lost.silent->listen(QHostAddress::LocalHost))
                address = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(lost.silent->serverPort()));
        }
        lost.endpoint = std::make_unique<StaticBackendEndpoint>(address, QStringLiteral("token"));
        lost.endpoint->setState(BackendState::ready());
        return lost;
    }

    // Runs the pane's request once its backend is lost; the text it shows.
    QString profileSaveText(const QString& kind)
    {
        PreferencesViewModel model;
        model.setBackend(m_standin.endpoint());
        ProfilePrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &ProfilePrefsPane::loadFinished);
        pane.show();
        if (!loaded.wait(30000) || !pane.errorLabel()->text().isEmpty())
            return QStringLiteral("(no load)");
        QTest::keyClicks(pane.creatureField(), QStringLiteral("owl"));
        const LostBackend lost = lostBackend(kind);
        model.setBackend(lost.endpoint.get());
        QSignalSpy saved(&pane, &ProfilePrefsPane::saveFinished);
        pane.saveButton()->click();
        if (saved.isEmpty() && !saved.wait(60000))
            return QStringLiteral("(no end)");
        return pane.errorLabel()->text();
    }

    QString networkActionText(const QString& kind, const QString& action)
    {
        PreferencesViewModel model;
        if (!m_standin.load(model))
            return QStringLiteral("(no load)");
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        const LostBackend lost = lostBackend(kind);
        model.setBackend(lost.endpoint.get());
        QSignalSpy finished(&pane, &NetworkPrefsPane::actionFinished);
        pane.performSearxngAction(action);
        if (finished.isEmpty() && !finished.wait(60000))
            return QStringLiteral("(no end)");
        return pane.actionErrorLine()->text();
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }
    void cleanupTestCase() { m_standin.stop(); }

    void noUsableReply_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("profile save, not ready") << "profile" << "not ready" << "Save failed (HTTP 0).";
        QTest::newRow("profile save, no reply") << "profile" << "no reply" << "Save failed: transport error.";
        QTest::newRow("profile save, timed out") << "profile" << "timed out" << "Save failed: transport error.";
        QTest::newRow("network action, not ready") << "network restart" << "not ready"
                                                   << "Backend not ready. Wait a moment and try again.";
        QTest::newRow("network setup, not ready") << "network setup" << "not ready"
                                                  << "Backend not ready. Wait a moment and try again.";
    }
    void noUsableReply()
    {
        QFETCH(QString, pane);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const QString shown = pane == QLatin1String("profile")
            ? profileSaveText(kind)
            : networkActionText(kind, pane.section(QLatin1Char(' '), 1));
        QCOMPARE(shown, expected);
    }
};

KAVO_TEST(TestPaneFailureTexts)
#include "TestPaneFailureTexts.moc"
