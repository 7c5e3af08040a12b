#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/FolderGrants.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/GrantFolderCard.h"
#include "chat/approvals/GrantFolderCardModel.h"
#include "platform/Notifications.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

class TestOfferFolderGrantCard : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    StaticBackendEndpoint* m_endpoint = nullptr;
    QList<Notification> m_posted;
    QStringList m_events;

    QStringList allowedFolders()
    {
        BackendEndpointRef target = m_endpoint;
        return awaitTask<std::optional<QStringList>>([&](CancelToken token) { return fetchAllowedDirectories(token, target); })
            .value_or(std::nullopt)
            .value_or(QStringList());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = new StaticBackendEndpoint(m_backend.baseUrl(), m_backend.token(), this);
        for (const QString& name : {KavoNotification::grantedFolderAccess, KavoNotification::openAccessSettings}) {
            Notifications::addObserver(name, this, [this](const Notification& n) {
                m_posted << n;
                m_events << n.name;
            });
        }
        QDir().mkpath(QDir::homePath() + "/Projects");
    }
    void init()
    {
        m_posted.clear();
        m_events.clear();
    }

    void displayPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        const QString home = QDir::homePath();
        QTest::newRow("home") << home << "~";
        QTest::newRow("inside") << home + "/Documents" << "~/Documents";
        QTest::newRow("prefix only") << home + "x/Documents" << home + "x/Documents";
        QTest::newRow("elsewhere") << "/mnt/disk/photos" << "/mnt/disk/photos";
    }
    void displayPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(GrantFolderCardModel::displayPath(path), shown);
    }

    void grantLandsInAllowedFoldersAndAsksForTheRetry()
    {
        ScriptedFolderPrompter prompter;
        prompter.chosen = QDir::homePath() + "/Projects";
        auto* model = new GrantFolderCardModel(m_endpoint, &prompter, GrantFolderOffer{"~/Projects", "The agent needs Projects", ""},
                                               QStringLiteral("  t-1 \n"), [this](const QString& path) { m_events << "granted " + path; });
        GrantFolderCard card(model);
        card.resize(420, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QVERIFY(!card.findChildren<QLabel*>().at(1)->isVisible()); // empty body
        QVERIFY(card.grantButton()->isVisible());
        QCOMPARE(card.grantButton()->focusPolicy(), Qt::NoFocus);
        card.grab().save("/tmp/offers-folder-card.png");

        card.grantButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->grantedPath().has_value(), 15000);
        const QString full = QDir::homePath() + "/Projects";
        QVERIFY(allowedFolders().contains(full));
        QCOMPARE(card.grantedLabel()->text(), QStringLiteral("~/Projects is now available — picking that back up."));
        QVERIFY(!card.grantButton()->isVisible());
        QCOMPARE(m_events, (QStringList{"granted " + full, KavoNotification::grantedFolderAccess}));
        QCOMPARE(m_posted.first().userInfo.value("threadID").toString(), QStringLiteral("t-1"));
        QCOMPARE(m_posted.first().userInfo.value("path").toString(), full);
        card.resize(420, card.sizeHint().height());
        card.grab().save("/tmp/offers-folder-card-granted.png");

        // Scrolled away and back: the offer is there again.
        card.hide();
        card.show();
        QVERIFY(card.grantButton()->isVisible());
        QVERIFY(!card.grantedLabel()->isVisible());
    }

    void withoutAConversationNothingIsPosted()
    {
        ScriptedFolderPrompter prompter;
        auto* model = new GrantFolderCardModel(m_endpoint, &prompter, GrantFolderOffer{"~/Projects", "T", "Body"}, QStringLiteral(" "));
        GrantFolderCard card(model);
        card.show();
        card.grantButton()->click(); // already allowed by the previous test: no dialog
        QTRY_VERIFY_WITH_TIMEOUT(model->grantedPath().has_value(), 15000);
        QCOMPARE(card.grantedLabel()->text(), QStringLiteral("~/Projects is now available."));
        QVERIFY(m_posted.isEmpty());
    }

    void declineKeepsTheButtons()
    {
        QDir().mkpath(QDir::homePath() + "/Private");
        ScriptedFolderPrompter prompter;
        prompter.holdConfirm = true;
        prompter.confirm = false;
        auto* model = new GrantFolderCardModel(m_endpoint, &prompter, GrantFolderOffer{"~/Private", "T", "B"}, QStringLiteral("t-2"));
        GrantFolderCard card(model);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        card.grantButton()->click();
        QVERIFY(!card.grantButton()->isEnabled());
        QVERIFY(card.findChild<QProgressBar*>()->isVisible());
        prompter.holdConfirm = false;
        QTRY_VERIFY_WITH_TIMEOUT(model->declined(), 15000);
        QVERIFY(card.declinedLabel()->isVisible());
        QCOMPARE(card.declinedLabel()->text(), QStringLiteral("Left unchanged. You can grant it any time from Settings → Access."));
        QVERIFY(card.grantButton()->isEnabled());
        QVERIFY(!card.findChild<QProgressBar*>()->isVisible());
        card.resize(420, card.sizeHint().height());
        card.grab().save("/tmp/offers-folder-card-declined.png");

        card.settingsButton()->click();
        QTRY_COMPARE(m_events, QStringList{KavoNotification::openAccessSettings});
        QVERIFY(card.declinedLabel()->isVisible());
        QVERIFY(m_posted.size() == 1);
    }
};

KAVO_TEST(TestOfferFolderGrantCard)
#include "TestOfferFolderGrantCard.moc"
