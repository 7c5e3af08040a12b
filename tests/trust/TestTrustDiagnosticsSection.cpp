#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/CommandLinesView.h"
#include "chat/approvals/ShownCommand.h"
#include "support/AllowShellCommands.h"
#include "platform/Notifications.h"
#include "support/LogCapture.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "trust/TrustDiagnosticsSection.h"
#include "trust/TrustWidgets.h"
#include "TrustTestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace TrustTestSupport;

// The trust section against the stand-in: its three lists, "Turn off", failures and its look.
class TestTrustDiagnosticsSection : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    QString m_folder;

    void waitLoaded(TrustDiagnosticsSection& section, QSignalSpy& spy, int count = 1)
    {
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= count && !section.isLoading(), 30000);
    }

    // Runs `command` in the conversation through the stand-in's shell tool; a question it raises
    // is answered with `answer`. Whether it asked.
    bool runShell(const QString& threadId, const QString& command, const QString& answer)
    {
        const QString job =
            standinRequest(m_endpoint.get(), QStringLiteral("test/approvals/shell"), "POST",
                           QJsonObject{{QStringLiteral("command"), command}, {QStringLiteral("thread_id"), threadId}})
                .jsonObject()
                .value(QStringLiteral("job_id"))
                .toString();
        const QString jobPath = QStringLiteral("test/approvals/shell/") + job;
        QJsonObject pending;
        const bool settled = QTest::qWaitFor(
            [&] {
                pending = standinRequest(m_endpoint.get(), QStringLiteral("app/confirm/pending")).jsonObject();
                return !pending.isEmpty()
                       || standinRequest(m_endpoint.get(), jobPath).jsonObject().value(QStringLiteral("done")).toBool();
            },
            20000);
        if (!settled)
            return false;
        if (!pending.isEmpty()) {
            standinRequest(m_endpoint.get(), QStringLiteral("app/confirm/respond"), "POST",
                           QJsonObject{{QStringLiteral("request_id"), pending.value(QStringLiteral("request_id"))},
                                       {QStringLiteral("choice"), answer},
                                       {QStringLiteral("type"), QStringLiteral("shell")}});
        }
        const bool ran = QTest::qWaitFor(
            [&] { return standinRequest(m_endpoint.get(), jobPath).jsonObject().value(QStringLiteral("done")).toBool(); },
            20000);
        return ran && !pending.isEmpty();
    }

    // The confirmation's "Turn off"; whether the dialog offered it.
    static bool pressTurnOff(TrustDiagnosticsSection& section)
    {
        if (!section.revokeDialog())
            return false;
        for (QAbstractButton* button : section.revokeDialog()->buttons()) {
            if (button->text() == QStringLiteral("Turn off")) {
                button->click();
                return true;
            }
        }
        return false;
    }

    static QStringList labelTexts(QWidget* root)
    {
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->isVisibleTo(root))
                texts << label->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
        m_folder = QDir::homePath() + QStringLiteral("/Documents");
        QDir().mkpath(m_folder);
        QJsonObject prefs;
        prefs.insert(QStringLiteral("_config_allowed_dirs"), QJsonArray{m_folder});
        QVERIFY(standinRequest(m_endpoint.get(), QStringLiteral("preferences"), "POST", prefs).isOK());
        QVERIFY(standinRequest(m_endpoint.get(), QStringLiteral("abilities/email"), "PUT", json("{'level':'allowed'}")).isOK());
        QVERIFY(standinRequest(m_endpoint.get(), QStringLiteral("test/trust/consent_event"), "POST",
                               json("{'summary':'Approved a download','source_label':'Activity','detail':'report.pdf',"
                                    "'error_summary':'The file was moved'}")).isOK());
        QVERIFY(standinRequest(m_endpoint.get(), QStringLiteral("test/trust/receipt"), "POST",
                               json("{'what':'Saved report.pdf','why':'You asked for the report','where':'Downloads'}")).isOK());
        QVERIFY(standinRequest(m_endpoint.get(), QStringLiteral("test/trust/receipt"), "POST",
                               json("{'what':'Fetched a page','where':''}")).isOK());
    }
    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void loadsListsAndTurnsAnAllowanceOff()
    {
        TrustDiagnosticsSection section(m_endpoint.get());
        QSignalSpy loaded(&section, &TrustDiagnosticsSection::loadFinished);
        section.resize(560, 600);
        section.show();
        waitLoaded(section, loaded);
        QCOMPARE(section.fetchError(), std::nullopt);
        QStringList ids;
        for (const auto& row : section.allowances())
            ids << row.id;
        QVERIFY2(ids.contains(QStringLiteral("folder:") + m_folder), qPrintable(ids.join(',')));
        QVERIFY(ids.contains(QStringLiteral("ability:email")));
        QCOMPARE(section.consentEvents().size(), 1);
        QCOMPARE(section.receipts().size(), 2);
        QCOMPARE(section.pendingBadge(), 0);
        QVERIFY(!section.badgeLabel()->isVisible());

        section.allowancesGroup()->setExpanded(true);
        section.decisionsGroup()->setExpanded(true);
        section.actionsGroup()->setExpanded(true);
        const QStringList texts = labelTexts(&section);
        QVERIFY(texts.contains(QStringLiteral("Approved a download")));
        QVERIFY(texts.contains(QStringLiteral("The file was moved")));
        QVERIFY(texts.contains(QStringLiteral("Saved to Downloads")));
        QCOMPARE(texts.count(QStringLiteral("Saved to Downloads")), 1);
        // The ability row links to Advanced only when it cannot be turned off; here it can.
        QWidget* abilityRow = section.findChild<QWidget*>(QStringLiteral("allowance:ability:email"));
        QVERIFY(abilityRow);
        QVERIFY(abilityRow->findChild<QPushButton*>(QStringLiteral("turnOff")));
        QVERIFY(!abilityRow->findChild<QPushButton*>(QStringLiteral("paneLink")));
        QWidget* offers = section.findChild<QWidget*>(QStringLiteral("allowance:grant_offers"));
        QVERIFY(offers && offers->findChild<QPushButton*>(QStringLiteral("paneLink")));
        QVERIFY(abilityRow->findChild<QLabel*>(QStringLiteral("severity:warn")));

        // "Turn off" asks first; the dialog names the allowance and its limit.
        QWidget* folderRow = section.findChild<QWidget*>(QStringLiteral("allowance:folder:") + m_folder);
        QVERIFY(folderRow);
        folderRow->findChild<QPushButton*>(QStringLiteral("turnOff"))->click();
        QVERIFY(section.revokeTarget().has_value());
        QCOMPARE(section.revokeDialogTitle(), QStringLiteral("Turn off Folder Documents?"));
        QVERIFY(section.revokeDialogMessage().startsWith(QStringLiteral("Stops future reads and writes")));
        QVERIFY(section.revokeDialog() && section.revokeDialog()->isVisible());
        QVERIFY(section.grab().save(shotPath(QStringLiteral("trust-section-confirm"))));
        QSignalSpy revoked(&section, &TrustDiagnosticsSection::revokeFinished);
        QVERIFY(pressTurnOff(section));
        QVERIFY(revoked.wait(30000));
        QVERIFY(!section.isRevoking());
        QVERIFY(!section.revokeTarget());
        for (const auto& row : section.allowances())
            QVERIFY(row.id != QStringLiteral("folder:") + m_folder);
        QCOMPARE(section.consentEvents().first().summary, std::optional<QString>(QStringLiteral("Turned off Folder Documents")));

        // A target the backend no longer lists is refused with its message; nothing reloads.
        section.askToRevoke(QStringLiteral("folder:/gone"), TrustAllowancesResponse::AllowanceRow{"x", "Gone", {}, {}, {}, {}, {}, {}, {}, {}});
        QCOMPARE(section.revokeDialogMessage(), QStringLiteral("This stops future use only \u2014 past actions cannot be undone."));
        section.confirmRevoke();
        QVERIFY(revoked.wait(30000));
        QCOMPARE(section.fetchError(), std::optional<QString>(QStringLiteral("That allowance is no longer active.")));
        // Cancel clears the pending target; confirming afterwards sends nothing.
        section.askToRevoke(QStringLiteral("ability:email"), section.allowances().first());
        section.revokeDialog()->reject();
        QVERIFY(!section.revokeTarget());
        section.confirmRevoke();
        QVERIFY(!section.isRevoking());
    }

    void listsATimedCommandAllowanceAndTurnsItOff()
    {
        QVERIFY(allowShellCommands(m_backend.baseUrl(), m_backend.token()));
        const QString threadId = standinRequest(m_endpoint.get(), QStringLiteral("conversations/new"), "POST", QJsonObject{})
                                     .jsonObject()
                                     .value(QStringLiteral("thread_id"))
                                     .toString();
        QVERIFY(!threadId.isEmpty());
        QVERIFY(standinRequest(m_endpoint.get(), QStringLiteral("conversations/%1/rename").arg(threadId), "POST",
                               json("{'title':'Trip plans'}")).isOK());
        const QString command = QStringLiteral("echo allowed-for-a-while");
        QVERIFY(runShell(threadId, command, QStringLiteral("allow_10")));
        const QString unbroken = QStringLiteral("echo ") + QString(300, QLatin1Char('x'));
        QVERIFY(runShell(threadId, unbroken, QStringLiteral("allow_5")));

        TrustDiagnosticsSection section(m_endpoint.get());
        QSignalSpy loaded(&section, &TrustDiagnosticsSection::loadFinished);
        section.resize(560, 600);
        section.show();
        waitLoaded(section, loaded);
        std::optional<TrustAllowancesResponse::AllowanceRow> allowance;
        for (const auto& row : section.allowances())
            if (row.label == QStringLiteral("Shell command") && row.command == command)
                allowance = row;
        QVERIFY(allowance);
        section.allowancesGroup()->setExpanded(true);
        // A long command is shown whole and breaks where it must; it never widens the pane.
        QStringList commandsShown;
        for (auto* lines : section.allowancesGroup()->content()->findChildren<CommandLinesView*>())
            commandsShown << lines->toPlainText();
        QVERIFY(commandsShown.contains(unbroken));
        QVERIFY2(section.minimumSizeHint().width() < 560, qPrintable(QString::number(section.minimumSizeHint().width())));
        QWidget* rowView = section.findChild<QWidget*>(QStringLiteral("allowance:") + allowance->id);
        QVERIFY(rowView);
        // The row names the command whole, its conversation and its end.
        const QStringList texts = labelTexts(rowView);
        QVERIFY2(texts.contains(QStringLiteral("Shell command")), qPrintable(texts.join('|')));
        QCOMPARE(rowView->findChild<CommandLinesView*>(QStringLiteral("allowanceCommand"))->toPlainText(), shownCommand(command).text());
        const QRegularExpression conversationAndEnd(
            QStringLiteral("^Runs without asking in \u201cTrip plans\u201d until [0-2]\\d:[0-5]\\d$"));
        bool namesConversationAndEnd = false;
        for (const QString& text : texts)
            namesConversationAndEnd |= conversationAndEnd.match(text).hasMatch();
        QVERIFY2(namesConversationAndEnd, qPrintable(texts.join('|')));
        QVERIFY(rowView->findChild<QLabel*>(QStringLiteral("severity:warn")));

        rowView->findChild<QPushButton*>(QStringLiteral("turnOff"))->click();
        QCOMPARE(section.revokeDialogTitle(), QStringLiteral("Turn off Shell command: ") + command + QLatin1Char('?'));
        QVERIFY(section.revokeDialogMessage().startsWith(QStringLiteral("Kavo asks again before this command runs next")));
        QSignalSpy revoked(&section, &TrustDiagnosticsSection::revokeFinished);
        QVERIFY(pressTurnOff(section));
        QVERIFY(revoked.wait(30000));
        QCOMPARE(section.fetchError(), std::nullopt);
        for (const auto& row : section.allowances())
            QVERIFY2(row.id != allowance->id, qPrintable(row.label));
        QVERIFY(!section.findChild<QWidget*>(QStringLiteral("allowance:") + allowance->id));
        // Turned off, the same command asks again.
        QVERIFY(runShell(threadId, command, QStringLiteral("deny")));
    }

    // A command shows as the question showed it, in a decision about it and in the allowance that
    // lets it run again for a while: whole, each line a line, what draws nothing or passes for
    // something else marked, the tail past any one-line cut there, whole to a screen reader, and
    // no cut or flattened copy of it beside. Each allowed command only echoes, so it harms nothing.
    void aCommandShowsAsTheQuestionShowedIt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shownPart");
        const QString deny = QStringLiteral("deny");
        const QString allow = QStringLiteral("allow_5");
        QTest::newRow("declined, look-alike letter") << deny << QStringLiteral("echo s\u0430fe-looking") << QStringLiteral("\u0430\u27e8U+0430\u27e9");
        QTest::newRow("declined, lines and a tab") << deny << QStringLiteral("echo one\n\techo two") << QStringLiteral("echo one\n\u27e8U+0009\u27e9echo two");
        QTest::newRow("declined, tail past a cut") << deny << QStringLiteral("echo ") + QString(140, QLatin1Char('x')) + QStringLiteral(" ; rm -rf ~/notes")
                                                   << QStringLiteral(" ; rm -rf ~/notes");
        QTest::newRow("allowed, look-alike letter") << allow << QStringLiteral("echo s\u0430fe") << QStringLiteral("\u0430\u27e8U+0430\u27e9");
        QTest::newRow("allowed, trailing spaces and tabs") << allow << QStringLiteral("echo done \t \t") << QStringLiteral("\u27e8U+0009\u27e9");
        QTest::newRow("allowed, line break inside quotes") << allow << QStringLiteral("echo 'one\ntwo'") << QStringLiteral("echo 'one\ntwo'");
        QTest::newRow("allowed, lone carriage return") << allow << QStringLiteral("echo shown\rhidden") << QStringLiteral("\u27e8U+000D\u27e9");
        QTest::newRow("allowed, a very long line") << allow << QStringLiteral("echo ") + QString(400, QLatin1Char('x')) + QStringLiteral(" tail")
                                                   << QStringLiteral("x tail");
    }
    void aCommandShowsAsTheQuestionShowedIt()
    {
        QFETCH(QString, answer);
        QFETCH(QString, command);
        QFETCH(QString, shownPart);
        const bool allowed = answer != u"deny";
        QVERIFY(allowShellCommands(m_backend.baseUrl(), m_backend.token()));
        QVERIFY(runShell(allowed ? QStringLiteral("allowed-for-a-while") : QStringLiteral("decisions"), command, answer));

        TrustDiagnosticsSection section(m_endpoint.get());
        QSignalSpy loaded(&section, &TrustDiagnosticsSection::loadFinished);
        section.resize(560, 600);
        section.show();
        waitLoaded(section, loaded);
        TrustDisclosureGroup* group = allowed ? section.allowancesGroup() : section.decisionsGroup();
        group->setExpanded(true);
        const ShownCommand shown = shownCommand(command);
        CommandLinesView* view = nullptr;
        for (auto* lines : group->content()->findChildren<CommandLinesView*>())
            if (lines->toPlainText() == shown.text())
                view = lines;
        QVERIFY2(view, qPrintable(labelTexts(group).join('|')));
        QVERIFY2(view->toPlainText().contains(shownPart), qPrintable(view->toPlainText()));
        QCOMPARE(view->endMarks().size(), shown.lines.size());
        QVERIFY2(view->accessibleDescription().endsWith(shown.oneLineText()), qPrintable(view->accessibleDescription()));
        if (!allowed) {
            QCOMPARE(labelTexts(view->parentWidget()), (QStringList{QStringLiteral("Declined a shell command"), QStringLiteral("Chat")}));
            return;
        }
        std::optional<TrustAllowancesResponse::AllowanceRow> allowance;
        for (const auto& row : section.allowances())
            if (row.command == command)
                allowance = row;
        QVERIFY(allowance);
        QWidget* rowView = section.findChild<QWidget*>(QStringLiteral("allowance:") + allowance->id);
        QVERIFY(rowView && rowView->isAncestorOf(view));
        for (const QString& text : labelTexts(rowView))
            QVERIFY2(!text.contains(QStringLiteral("echo")), qPrintable(text));
        // The pane stays as wide as it was; the command's lines wrap inside it.
        QVERIFY2(section.minimumSizeHint().width() < 560, qPrintable(QString::number(section.minimumSizeHint().width())));
        QVERIFY(standinRequest(m_endpoint.get(), QStringLiteral("trust/revoke"), "POST",
                               QJsonObject{{QStringLiteral("target"), *allowance->revoke_target}}).isOK());
    }

    void linksPostTheirPane()
    {
        QCOMPARE(TrustDiagnosticsSection::linkedPane(QStringLiteral("advanced"))->notification,
                 QStringLiteral("kavo.openAdvancedSettings"));
        QCOMPARE(TrustDiagnosticsSection::linkedPane(QStringLiteral("activity"))->title, QStringLiteral("Open"));
        QVERIFY(!TrustDiagnosticsSection::linkedPane(QStringLiteral("Advanced")));
        QObject context;
        QStringList posted;
        Notifications::addObserver(QStringLiteral("kavo.openActivityPane"), &context,
                                                       [&posted](const Notification& n) { posted << n.name; });
        TrustDiagnosticsSection section(m_endpoint.get());
        QSignalSpy loaded(&section, &TrustDiagnosticsSection::loadFinished);
        section.show();
        waitLoaded(section, loaded);
        section.allowancesGroup()->setExpanded(true);
        section.findChild<QWidget*>(QStringLiteral("allowance:grant_offers"))
            ->findChild<QPushButton*>(QStringLiteral("paneLink"))
            ->click();
        QCOMPARE(posted, QStringList{QStringLiteral("kavo.openActivityPane")});
    }

    void backendWithoutAddressLoadsWhenItArrives()
    {
        StaticBackendEndpoint idle;
        TrustDiagnosticsSection section(&idle);
        QSignalSpy loaded(&section, &TrustDiagnosticsSection::loadFinished);
        section.show();
        waitLoaded(section, loaded);
        QCOMPARE(section.fetchError(), std::optional<QString>(QStringLiteral("Backend unavailable.")));
        QVERIFY(section.allowances().isEmpty());
        idle.setReady(m_backend.baseUrl(), m_backend.token());
        waitLoaded(section, loaded, 2);
        QCOMPARE(section.fetchError(), std::nullopt);
        QVERIFY(!section.allowances().isEmpty());
    }

    void failedReloadKeepsWhatIsShown()
    {
        bool failReceipts = false;
        ScriptedHttpServer server([&failReceipts](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/trust/allowances"))
                return ScriptedHttpServer::json(200, jsonBytes("{'allowances':[{'id':'a','label':'A','pending_count':2},"
                                                               "{'id':'b','label':'B'},{'id':'c','label':'C','pending_count':3}]}"));
            if (request.target.startsWith("/trust/consent_events"))
                return ScriptedHttpServer::json(200, "{}");
            if (failReceipts)
                return ScriptedHttpServer::json(500, "{}");
            return ScriptedHttpServer::json(200, jsonBytes("{'receipts':[{'what':'w'}]}"));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        TrustDiagnosticsSection section(&endpoint);
        QSignalSpy loaded(&section, &TrustDiagnosticsSection::loadFinished);
        section.show();
        waitLoaded(section, loaded);
        QCOMPARE(section.pendingBadge(), 5);
        QVERIFY(section.badgeLabel()->isVisible());
        QCOMPARE(section.badgeLabel()->text(), QStringLiteral("5"));
        QVERIFY(section.consentEvents().isEmpty());
        QCOMPARE(section.receipts().size(), 1);
        QVERIFY(server.requests.last().headers.value("x-auth-token") == "tok");
        QVERIFY(server.requestCount("limit=20") >= 2);

        failReceipts = true;
        QList<QtMsgType> logged;
        {
            // A failed refresh is logged as an error.
            const LogCapture log([&logged](QtMsgType type, const QMessageLogContext& context) {
                if (!context.category || QByteArray(context.category) != "com.kavo.app.TrustDiagnostics")
                    return false;
                logged.append(type);
                return true;
            });
            section.refresh();
            waitLoaded(section, loaded, 2);
            QCOMPARE(log.lines().size(), 1);
            QVERIFY(log.lines().first().startsWith(QStringLiteral("Trust refresh failed:")));
        }
        QCOMPARE(logged, QList<QtMsgType>{QtCriticalMsg});
        QCOMPARE(section.allowances().size(), 3);
        QCOMPARE(section.receipts().size(), 1);
        QCOMPARE(section.fetchError(), std::nullopt);

        // Without anything shown, the failure is said.
        TrustDiagnosticsSection fresh(&endpoint);
        QSignalSpy freshLoaded(&fresh, &TrustDiagnosticsSection::loadFinished);
        fresh.show();
        waitLoaded(fresh, freshLoaded);
        QCOMPARE(fresh.fetchError(), std::optional<QString>(QStringLiteral("Could not load trust data.")));
    }

    void revokeFailureTexts()
    {
        QByteArray body = jsonBytes("{'error':'not allowed'}");
        ScriptedHttpServer server([&body](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/trust/revoke"))
                return ScriptedHttpServer::json(500, body);
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        TrustDiagnosticsSection section(&endpoint);
        QSignalSpy revoked(&section, &TrustDiagnosticsSection::revokeFinished);
        section.askToRevoke(QStringLiteral("t"), TrustAllowancesResponse::AllowanceRow{"t", "", {}, {}, {}, {}, {}, {}, {}, {}});
        QCOMPARE(section.revokeDialogTitle(), QStringLiteral("Turn off this allowance?"));
        section.confirmRevoke();
        QVERIFY(revoked.wait(30000));
        QCOMPARE(section.fetchError(), std::optional<QString>(QStringLiteral("not allowed")));
        QCOMPARE(server.requests.last().body, QByteArray("{\"target\":\"t\"}"));
        body = "not json";
        section.askToRevoke(QStringLiteral("t"), TrustAllowancesResponse::AllowanceRow{"t", "T", {}, {}, {}, {}, {}, {}, {}, {}});
        section.confirmRevoke();
        QVERIFY(revoked.wait(30000));
        QCOMPARE(section.fetchError(), std::optional<QString>(QStringLiteral("internal server error")));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance look;
        TrustDiagnosticsSection section(m_endpoint.get());
        QSignalSpy loaded(&section, &TrustDiagnosticsSection::loadFinished);
        section.resize(560, 620);
        section.show();
        waitLoaded(section, loaded);
        section.allowancesGroup()->setExpanded(true);
        section.decisionsGroup()->setExpanded(true);
        section.actionsGroup()->setExpanded(true);
        QVERIFY(section.grab().save(shotPath(QStringLiteral("trust-section-") + look.suffix())));
    }
};

KAVO_TEST(TestTrustDiagnosticsSection)
#include "TestTrustDiagnosticsSection.moc"
