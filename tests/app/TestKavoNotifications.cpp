#include "app/KavoNotifications.h"
#include "platform/Notifications.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTest>

class TestKavoNotifications : public QObject
{
    Q_OBJECT
private slots:
    void namesAreExactTextsInDeclarationOrder()
    {
        const QStringList expected = {
            "kavo.openLLMSettings",
            "kavo.openMCPSettings",
            "kavo.openSoftwareSettings",
            "kavo.openDiagnosticsSettings",
            "kavo.openHeartbeatsSettings",
            "kavo.openAdvancedSettings",
            "kavo.openAccessSettings",
            "kavo.openAbilitiesSettings",
            "kavo.openPluginsSettings",
            "kavo.openAudioSettings",
            "kavo.importCursorMCPConfig",
            "kavo.activeModelChanged",
            "kavo.conversationsShouldReload",
            "kavo.vaultWorkspaceShouldReload",
            "kavo.pluginStreamEventReceived",
            "kavo.pluginStreamConnectionChanged",
            "kavo.idleTickConfigChanged",
            "KavoOpenMCPAddServer",
            "kavoQuickPanelWillOrderOut",
            "kavoDashboardWillOrderOut",
            "KavoTTSPlaybackStateChanged",
            "kavo.openMeshFileSend",
            "kavo.grantedFolderAccess",
            "kavo.grantOfferResolved",
            "kavo.openKnowledgeLibrary",
            "kavo.toolAdapterTrainingFinished",
        };
        QCOMPARE(KavoNotification::allNames(), expected);
        QCOMPARE(KavoNotification::settingsPaneNames(), expected.mid(0, 10));
    }

    void openSettingsPanePostsAfterReturningAndInOrder()
    {
        QStringList received;
        QList<QVariantMap> infos;
        QObject context;
        for (const QString& name : {KavoNotification::openMCPSettings, KavoNotification::importCursorMCPConfig}) {
            Notifications::addObserver(name, &context, [&](const Notification& n) {
                received << n.name;
                infos << n.userInfo;
                QVERIFY(n.sender.isNull());
            });
        }
        openSettingsPane(KavoNotification::openMCPSettings, true);
        QVERIFY(received.isEmpty()); // nothing is posted during the call
        QTRY_COMPARE(received, QStringList({"kavo.openMCPSettings", "kavo.importCursorMCPConfig"}));
        QCOMPARE(infos, QList<QVariantMap>({{}, {}}));

        received.clear();
        openSettingsPane(KavoNotification::openMCPSettings);
        QTRY_COMPARE(received, QStringList({"kavo.openMCPSettings"}));
        QTest::qWait(20);
        QCOMPARE(received.size(), 1);
    }

    void grantedAccessRetryMessage_data()
    {
        const QString home = QDir::cleanPath(QDir::homePath());
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("home itself") << home << "~";
        QTest::newRow("inside home") << home + "/Projects/app" << "~/Projects/app";
        QTest::newRow("home with trailing slash") << home + "/" << "~/";
        QTest::newRow("sibling with a longer name") << home + "extra/x" << home + "extra/x";
        QTest::newRow("outside home") << "/srv/data" << "/srv/data";
    }

    void grantedAccessRetryMessage()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(::grantedAccessRetryMessage(path), "I've granted access to " + shown + ". Please try that again.");
    }
};

KAVO_TEST(TestKavoNotifications)
#include "TestKavoNotifications.moc"
