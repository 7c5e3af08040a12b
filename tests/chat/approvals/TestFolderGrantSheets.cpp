#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/FolderGrants.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/BrowserCookieRetrySheet.h"
#include "chat/approvals/GrantFolderApprovalFlow.h"
#include "chat/approvals/GrantFolderApprovalSheet.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QString makeFolder(const QString& relative)
{
    const QString path = QDir::homePath() + u'/' + relative;
    QDir().mkpath(path);
    return path;
}

} // namespace

class TestFolderGrantSheets : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    StaticBackendEndpoint* m_endpoint = nullptr;

    QStringList allowedFolders()
    {
        BackendEndpointRef target = m_endpoint;
        return awaitTask<std::optional<QStringList>>([&](CancelToken token) { return fetchAllowedDirectories(token, target); })
            .value_or(std::nullopt)
            .value_or(QStringList{"<unreadable>"});
    }

    // Runs the choice of one pending request and returns the word it answered.
    QString choose(const QString& requestedPath, ScriptedFolderPrompter& prompter)
    {
        QString answered;
        GrantFolderApprovalFlow flow(m_endpoint, &prompter, PendingGrantFolder{"r-1", "Allow access to this folder?", "", requestedPath},
                                     [&answered](const QString& choice) { answered = choice; });
        flow.chooseFolder();
        if (!QTest::qWaitFor([&] { return !answered.isEmpty(); }, 15000))
            return QStringLiteral("<no answer>");
        return answered;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = new StaticBackendEndpoint(m_backend.baseUrl(), m_backend.token(), this);
    }

    void chosenFolderThatCoversTheRequestIsGranted()
    {
        const QString projects = makeFolder("Projects");
        makeFolder("Projects/kavo");
        ScriptedFolderPrompter prompter;
        prompter.chosen = projects;
        QCOMPARE(choose("~/Projects/kavo", prompter), QStringLiteral("grant"));
        QVERIFY(allowedFolders().contains(projects));
        QCOMPARE(prompter.startDirectory, std::optional<QString>(projects + "/kavo"));

        // Already allowed: answered at once, without asking.
        ScriptedFolderPrompter again;
        QCOMPARE(choose(projects + "/kavo", again), QStringLiteral("grant"));
        QCOMPARE(again.confirmations, 0);
    }

    void aFolderBesideTheRequestIsNoGrant()
    {
        const QString music = makeFolder("Music");
        makeFolder("Photos");
        ScriptedFolderPrompter prompter;
        prompter.chosen = music;
        QCOMPARE(choose("~/Photos", prompter), QStringLiteral("deny"));
    }

    void cancelledOrRefusedChoicesAreDenied()
    {
        makeFolder("Mail");
        ScriptedFolderPrompter cancelled;
        cancelled.confirm = false;
        QCOMPARE(choose("~/Mail", cancelled), QStringLiteral("deny"));
        ScriptedFolderPrompter home;
        home.chosen = QDir::homePath(); // too broad, whatever it would cover
        QCOMPARE(choose("~/Mail", home), QStringLiteral("deny"));
        QVERIFY(!allowedFolders().contains(QDir::homePath()));
    }

    void fileRequestStartsInItsFolder()
    {
        const QString docs = makeFolder("Docs");
        QFile file(docs + "/notes.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(GrantFolderApprovalFlow::startingFolder("~/Docs/notes.txt"), docs);
        QCOMPARE(GrantFolderApprovalFlow::startingFolder("~/Docs"), docs);
    }

    void keysOfTheFolderSheet()
    {
        makeFolder("Keys");
        ScriptedFolderPrompter prompter;
        prompter.holdChooser = true;
        prompter.chosen = QDir::homePath() + "/Keys";
        QStringList answers;
        GrantFolderApprovalSheet sheet(m_endpoint, PendingGrantFolder{"r-2", "Allow access to this folder?",
                                                                      "The agent wants to read your keys folder.", "~/Keys"},
                                       [&answers](const QString& choice) { answers << choice; }, nullptr, &prompter);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(sheet.chooseButton()->isDefault());
        QVERIFY(!sheet.denyButton()->isDefault());

        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return prompter.startDirectory.has_value(); }, 10000));
        QVERIFY(sheet.flow()->inProgress());
        QVERIFY(!sheet.chooseButton()->isEnabled());
        QVERIFY(!sheet.denyButton()->isEnabled());
        QTest::keyClick(&sheet, Qt::Key_Escape); // ignored while the choice runs
        QVERIFY(answers.isEmpty());
        sheet.grab().save("/tmp/offers-folder-sheet-working.png");

        prompter.holdChooser = false;
        QTRY_COMPARE_WITH_TIMEOUT(answers, QStringList{"grant"}, 10000);
        QVERIFY(!sheet.flow()->inProgress());
    }

    void escapeDenies()
    {
        QStringList answers;
        ScriptedFolderPrompter prompter;
        GrantFolderApprovalSheet sheet(m_endpoint, PendingGrantFolder{"r-3", "Allow access to this folder?", "",
                                                                      "~/Projects/a/very/long/path/that/goes/on/and/on/and/on/"
                                                                      "through/many/nested/folders/of/the/project/tree/until/the/end"},
                                       [&answers](const QString& choice) { answers << choice; }, nullptr, &prompter);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.grab().save("/tmp/offers-folder-sheet.png");
        QVERIFY(sheet.width() >= 380);
        const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 3);
        QVERIFY(labels.at(1)->isHidden()); // no message
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(answers, QStringList{"deny"});
        QCOMPARE(prompter.confirmations, 0);
    }

    void cookieSheet()
    {
        QStringList answers;
        const QString message = QStringLiteral("The site refused the agent's request. Retrying with your own browser's cookies lets it "
                                               "read the page as you would see it while signed in, and nothing else.");
        BrowserCookieRetrySheet sheet(QStringLiteral("Retry with a browser's cookies?"), message,
                                      [&answers](const QString& choice) { answers << choice; });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.grab().save("/tmp/offers-cookie-sheet.png");

        QStringList labels;
        for (QPushButton* button : sheet.browserButtons())
            labels << button->text();
        QCOMPARE(labels, (QStringList{"Chrome (Ctrl+1)", "Firefox (Ctrl+2)", "Brave (Ctrl+3)"}));
        QCOMPARE(sheet.browserButtons().at(1)->accessibleName(), QStringLiteral("Firefox, shortcut Ctrl+2"));
        const QLabel* messageLabel = sheet.findChildren<QLabel*>().at(1);
        QVERIFY(messageLabel->wordWrap());
        QVERIFY(messageLabel->height() > 2 * messageLabel->fontMetrics().height()); // wrapped, not cut

        QTest::keyClick(&sheet, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(answers, QStringList{"firefox"});
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(answers, QStringList{"firefox"}); // one answer per request
    }

    void cookieSheetEscapeCancels()
    {
        QStringList answers;
        BrowserCookieRetrySheet sheet(QStringLiteral("Retry?"), QStringLiteral("Pick one."),
                                      [&answers](const QString& choice) { answers << choice; });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(answers, QStringList{"cancel"});
    }
};

KAVO_TEST(TestFolderGrantSheets)
#include "TestFolderGrantSheets.moc"
