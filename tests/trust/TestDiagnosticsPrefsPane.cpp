#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "support/StandinBackend.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "trust/DiagnosticsLedgerSection.h"
#include "trust/DiagnosticsPrefsPane.h"
#include "trust/TrustDiagnosticsSection.h"
#include "trust/TrustWidgets.h"
#include "TrustTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace TrustTestSupport;

// The Diagnostics pane against the stand-in: doctor report, memory layout, ledger filters,
// failures, the scroll to the trust section and its look.
class TestDiagnosticsPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    static void waitRefreshed(DiagnosticsPrefsPane& pane, QSignalSpy& spy, int count = 1)
    {
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= count && !pane.isLoading() && !pane.ledgerLoading(), 60000);
    }

    // The pane shown active in `host`, once its first refresh ended.
    static bool showRefreshed(TabWalkHost& host, DiagnosticsPrefsPane* pane)
    {
        QSignalSpy refreshed(pane, &DiagnosticsPrefsPane::refreshFinished);
        host.addPart(pane);
        return host.showActive()
            && QTest::qWaitFor([&] { return refreshed.count() >= 1 && !pane->isLoading() && !pane->ledgerLoading(); }, 60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
        const char* runs[] = {
            "{'kind':'cron','status':'ok','task_name':'Nightly digest'}",
            "{'kind':'idle_tick','status':'skipped','task_name':'Idle work','skip_reason':'daily idle tick limit reached'}",
            "{'kind':'cron','status':'error','task_name':'Mail sync','error_summary':'IMAP login refused'}",
            "{'kind':'heartbeat','status':'timeout','task_name':'Inbox check'}",
        };
        for (const char* run : runs) {
            QVERIFY(standinRequest(m_endpoint.get(), QStringLiteral("test/task_ledger/run"), "POST", json(run)).isOK());
            QTest::qWait(20);
        }
    }
    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    // The backend's file time is shown as a date and time a person reads, not as raw seconds.
    void backendModifiedTimeReadsAsADate_data()
    {
        QTest::addColumn<QString>("mtime");
        QTest::addColumn<QString>("shown");
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(1798827136826), Qt::UTC).toLocalTime();
        QTest::newRow("seconds with a fraction") << QStringLiteral("1798827136.826585") << QLocale().toString(when, QLocale::ShortFormat);
        QTest::newRow("already a text") << QStringLiteral("2026-12-31 10:00") << QStringLiteral("2026-12-31 10:00");
        QTest::newRow("empty") << QString() << QString();
    }
    void backendModifiedTimeReadsAsADate()
    {
        QFETCH(QString, mtime);
        QFETCH(QString, shown);
        QCOMPARE(DiagnosticsPrefsPane::backendModifiedText(mtime), shown);
        QVERIFY(!DiagnosticsPrefsPane::backendModifiedText(mtime).contains(QStringLiteral("826585")));
    }

    void showsTheDoctorReportAndLedger()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        DiagnosticsPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy refreshed(&pane, &DiagnosticsPrefsPane::refreshFinished);
        pane.resize(760, 900);
        pane.show();
        waitRefreshed(pane, refreshed);
        QCOMPARE(pane.fetchError(), std::nullopt);
        QCOMPARE(pane.overallOk(), std::optional<bool>(false));
        QCOMPARE(pane.statusBannerTitle(), QStringLiteral("Some checks need attention"));
        QVERIFY(pane.statusBanner()->isVisible());
        QVERIFY(!pane.errorBanner()->isVisible());
        QVERIFY(pane.checks().size() >= 4);
        QVERIFY(!pane.placeholder());
        QVERIFY(pane.memoryHealthSummary().startsWith(QStringLiteral("Sharded hub: ")));
        QVERIFY(pane.downloadsSurfaceSummary().startsWith(QStringLiteral("Downloads folder: ~/Downloads")));
        QVERIFY(pane.skipReasonCatalog().contains(QStringLiteral("daily idle tick limit")));
        QCOMPARE(pane.ledgerEntries().size(), 4);
        QCOMPARE(pane.ledgerEntries().first().taskName, QStringLiteral("Inbox check"));
        QCOMPARE(pane.ledgerSection()->rowViews().size(), 4);
        // The skipped run reads with the catalog's title, its code in the tooltip.
        QWidget* skipped = pane.ledgerSection()->rowViews().at(2);
        QCOMPARE(skipped->findChild<QLabel*>(QStringLiteral("detail"))->accessibleName(), QStringLiteral("Daily limit reached"));
        QVERIFY(skipped->toolTip().endsWith(QStringLiteral("\n\nCode: daily idle tick limit reached")));

        QSignalSpy ledger(&pane, &DiagnosticsPrefsPane::ledgerLoaded);
        pane.ledgerSection()->statusGroup()->button(2)->click(); // Problems: error, then timeout
        QTRY_VERIFY_WITH_TIMEOUT(ledger.count() >= 1 && !pane.ledgerLoading(), 30000);
        QStringList names;
        for (const LedgerEntry& entry : pane.ledgerEntries())
            names << entry.taskName;
        QCOMPARE(names, QStringList({"Inbox check", "Mail sync"}));
        pane.setLedgerKindFilter(LedgerKindFilter::cron);
        QTRY_VERIFY_WITH_TIMEOUT(ledger.count() >= 2 && !pane.ledgerLoading(), 30000);
        QCOMPARE(pane.ledgerEntries().size(), 1);
        QCOMPARE(pane.ledgerEntries().first().errorSummary, QStringLiteral("IMAP login refused"));
    }

    void aFilterChangeDuringALoadReloadsAfterIt()
    {
        QList<QByteArray> targets;
        ScriptedHttpServer server([&targets](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/task_ledger/recent")) {
                targets << request.target;
                ScriptedHttpServer::Response reply = ScriptedHttpServer::json(200, jsonBytes("{'rows':[]}"));
                reply.delayMs = targets.size() == 1 ? 600 : 0;
                return reply;
            }
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        DiagnosticsPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy ledger(&pane, &DiagnosticsPrefsPane::ledgerLoaded);
        pane.loadLedgerNow();
        QTRY_VERIFY_WITH_TIMEOUT(pane.ledgerLoading(), 10000);
        pane.setLedgerStatusFilter(LedgerStatusFilter::skipped);
        QTRY_VERIFY_WITH_TIMEOUT(ledger.count() >= 2 && !pane.ledgerLoading(), 30000);
        QCOMPARE(targets.size(), 2);
        QVERIFY(!targets.first().contains("status="));
        QVERIFY(targets.last().contains("status=skipped"));
        QVERIFY(targets.last().contains("limit=50"));
        QCOMPARE(pane.ledgerSection()->messageLabel()->text(), QStringLiteral("No background runs recorded yet."));
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("doctorText");
        QTest::addColumn<QString>("ledgerText");
        QTest::newRow("500 with error") << 500 << jsonBytes("{'error':'disk on fire'}")
                                        << "Doctor report failed on the server: disk on fire"
                                        << "Could not load background-run history (HTTP 500).";
        QTest::newRow("403") << 403 << QByteArray("{}")
                             << "HTTP 403: auth failed. Restart Kavo so the app and backend share one token, or run "
                                "kavo_backend with KAVO_AUTH_TOKEN matching this session."
                             << "HTTP 403: auth failed \u2014 token mismatch with kavo_backend.";
        QTest::newRow("200 array") << 200 << QByteArray("[]") << "Doctor response was not valid JSON."
                                   << "Could not load background-run history (HTTP 200).";
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, doctorText);
        QFETCH(QString, ledgerText);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/memory/layout"))
                return ScriptedHttpServer::json(401, "{}");
            return ScriptedHttpServer::json(status, body);
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        DiagnosticsPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy refreshed(&pane, &DiagnosticsPrefsPane::refreshFinished);
        pane.show();
        waitRefreshed(pane, refreshed);
        QCOMPARE(pane.fetchError(), std::optional<QString>(doctorText));
        QVERIFY(pane.errorBanner()->isVisible());
        QVERIFY(!pane.statusBanner()->isVisible());
        QVERIFY(!pane.placeholder());
        QCOMPARE(pane.ledgerError(), std::optional<QString>(ledgerText));
        QVERIFY(pane.ledgerEntries().isEmpty());
        QCOMPARE(pane.memoryHealthSummary(), QStringLiteral("Memory layout unavailable (backend not ready or auth failed)."));
    }

    void noBackendAddress()
    {
        StaticBackendEndpoint idle;
        PreferencesViewModel model;
        model.setBackend(&idle);
        DiagnosticsPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy refreshed(&pane, &DiagnosticsPrefsPane::refreshFinished);
        pane.show();
        waitRefreshed(pane, refreshed);
        QVERIFY(pane.fetchError()->startsWith(QStringLiteral("Backend HTTP URL is not ready yet.")));
        QCOMPARE(pane.ledgerError(),
                 std::optional<QString>(QStringLiteral("Backend URL not ready; history loads once the HTTP server is up.")));
        QVERIFY(pane.memoryHealthSummary().isEmpty());
        QCOMPARE(idle.startCount(), 0);
    }

    void scrollsToTheTrustSectionOnce()
    {
        UserDefaults::standard().setValue(QString::fromLatin1(DiagnosticsPrefsPane::scrollToTrustKey), true);
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        DiagnosticsPrefsPane pane(&model, PreferencesEnvironment{});
        pane.resize(700, 300);
        pane.show();
        QTRY_VERIFY_WITH_TIMEOUT(!UserDefaults::standard().boolValue(QString::fromLatin1(DiagnosticsPrefsPane::scrollToTrustKey)),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pane.scrollArea()->verticalScrollBar()->value() > 0, 10000);
    }

    void inspectorSwitchKeepsItsUserDefault_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void inspectorSwitchKeepsItsUserDefault()
    {
        QFETCH(bool, stored);
        const QString key = QString::fromLatin1(DiagnosticsPrefsPane::showInspectorKey);
        UserDefaults::standard().setValue(key, stored);
        PreferencesViewModel model;
        DiagnosticsPrefsPane pane(&model, PreferencesEnvironment{});
        QCheckBox* inspector = nullptr;
        for (QCheckBox* box : pane.findChildren<QCheckBox*>())
            if (box->accessibleName() == QStringLiteral("Memory & Knowledge Inspector SSE telemetry"))
                inspector = box;
        QVERIFY(inspector);
        QCOMPARE(inspector->text(), QStringLiteral("Memory && Knowledge Inspector SSE telemetry"));
        QCOMPARE(inspector->isChecked(), stored);
        inspector->click();
        QCOMPARE(UserDefaults::standard().boolValue(key), !stored);
        UserDefaults::standard().remove(key);
    }

    // A group's title shows or hides its part: heard as a button that is collapsed, then
    // expanded once pressed, never as a check box.
    void disclosuresAreHeardExpandedOrCollapsed_data()
    {
        QTest::addColumn<QString>("title");
        for (const char* title : {"Autonomy posture", "What's allowed", "Decisions you made", "Recent actions"})
            QTest::newRow(title) << QString::fromUtf8(title);
    }
    void disclosuresAreHeardExpandedOrCollapsed()
    {
        QFETCH(QString, title);
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        TabWalkHost host(KavoLayout::Modern, QSize(760, 900));
        auto* pane = new DiagnosticsPrefsPane(&model, PreferencesEnvironment{}, &host);
        QVERIFY(showRefreshed(host, pane));
        QAbstractButton* toggle = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (auto* button : pane->findChildren<QAbstractButton*>())
                    if (button->text() == title && button->isVisible())
                        toggle = button;
                return toggle != nullptr;
            }(),
            30000);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::PushButton);
        QVERIFY(element->state().expandable);
        QVERIFY(element->state().collapsed);
        QVERIFY(!element->state().expanded);
        QVERIFY(!element->state().checkable);
        toggle->click();
        QVERIFY(element->state().expanded);
        QVERIFY(!element->state().collapsed);
        QVERIFY(!element->state().checked);
    }

    // Tab walks the column top to bottom and each row left to right, though the doctor's groups,
    // the trust section and the ledger's rows are built after the controls below them.
    void tabFollowsTheReadingOrder()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        TabWalkHost host(KavoLayout::Modern, QSize(760, 900));
        auto* pane = new DiagnosticsPrefsPane(&model, PreferencesEnvironment{}, &host);
        QVERIFY(showRefreshed(host, pane));
        QTRY_VERIFY_WITH_TIMEOUT(!pane->trustSection()->isLoading(), 30000);
        QVERIFY(pane->findChild<QWidget*>(QStringLiteral("autonomyGroup")));

        QWidget* column = pane->scrollArea()->widget();
        const auto place = [column](QWidget* widget) { return QRect(widget->mapTo(column, QPoint()), widget->size()); };
        const auto name = [](QWidget* widget) {
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" '")
                + (button ? button->text() : widget->objectName()) + QLatin1Char('\'');
        };
        QList<QWidget*> controls;
        for (QWidget* widget : column->findChildren<QWidget*>()) {
            // Of a segmented strip, Tab stops on the chosen segment only (arrows move along it).
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            const bool otherSegment = button && button->group() && button->group()->exclusive() && !button->isChecked();
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(column) && widget->isEnabled() && !otherSegment)
                controls << widget;
        }
        QVERIFY(controls.size() >= 4);
        QList<QWidget*> walked;
        for (const TabStop& stop : host.stopsInside()) {
            if (stop.widget && column->isAncestorOf(stop.widget))
                walked << stop.widget;
        }
        QCOMPARE(walked.size(), controls.size());
        for (qsizetype index = 1; index < walked.size(); ++index) {
            const QRect before = place(walked.at(index - 1));
            const QRect now = place(walked.at(index));
            const bool sameRow = now.top() <= before.bottom() && before.top() <= now.bottom();
            const bool readsNext = sameRow ? now.left() > before.left() : now.top() > before.bottom();
            QVERIFY2(readsNext, qPrintable(name(walked.at(index)) + QStringLiteral(" follows ") + name(walked.at(index - 1))));
        }
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance look;
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        DiagnosticsPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy refreshed(&pane, &DiagnosticsPrefsPane::refreshFinished);
        pane.resize(760, 1900);
        pane.show();
        waitRefreshed(pane, refreshed);
        pane.trustSection()->allowancesGroup()->setExpanded(true);
        QTest::qWait(50);
        QVERIFY(pane.scrollArea()->widget()->grab().save(shotPath(QStringLiteral("diagnostics-pane-") + look.suffix())));
    }
};

KAVO_TEST(TestDiagnosticsPrefsPane)
#include "TestDiagnosticsPrefsPane.moc"
