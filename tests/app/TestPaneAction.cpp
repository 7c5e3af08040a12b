#include "app/BackendState.h"
#include "app/PaneAction.h"
#include "app/PaneAlert.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"
#include "support/TestRegistry.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// What a test's pane keeps of its action.
struct PaneActionTestState
{
    bool busy = false;
    QString result;
    PaneAlert alert;
};

} // namespace

// Pane actions against the stand-in: each request (ids checked, bodies sent, waiting or not)
// ending in a result line or an alert with the backend's refusal or the failure text; busy
// while running, one run at a time unless declared otherwise, and cancelled with its owner.
class TestPaneAction : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    int call(const QByteArray& method, const QString& path, const QJsonObject& body = {})
    {
        return callStandinRoute(m_backend, method, path, body);
    }

    // A run that sends `request` and ends in "<status>" or an alert with the refusal's "error"
    // or the failure text.
    static PaneAction::Body sendingBody(PaneAction* action, PaneRequest request)
    {
        return [action, request](CancelToken token) -> QCoro::Task<PaneActionEnd> {
            QCoro::Task<BackendReply> sending = action->send(token, request);
            const BackendReply reply = co_await token.task(std::move(sending));
            if (reply.isSuccess())
                co_return PaneActionEnd::result(QString::number(*reply.status));
            QString text = backendFailureText(reply);
            co_return PaneActionEnd::alerting(QStringLiteral("Could not do it"), text);
        };
    }

    // Holds the next requests to `path` for `seconds`.
    void slowDown(const QString& path, double seconds)
    {
        QCOMPARE(call("POST", QStringLiteral("/test/slow"),
                      QJsonObject{{"method", "*"}, {"path", path}, {"seconds", seconds}, {"times", 2}}),
                 200);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void cleanup()
    {
        call("DELETE", QStringLiteral("/test/refuse"));
        call("DELETE", QStringLiteral("/test/slow"));
    }

    void runEndsInResultOrAlert_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("alertText");
        QTest::newRow("created") << "standin" << QByteArray("POST") << "preferences/webhooks/sources" << QString() << QString()
                                 << QJsonObject{{"source", "zapier"}} << false << "201" << "";
        QTest::newRow("refused with the backend's words")
            << "standin" << QByteArray("POST") << "preferences/webhooks/sources" << QString() << QString()
            << QJsonObject{{"source", "bad name"}} << true << ""
            << "Source names use letters, digits, \".\", \"-\" and \"_\" (at most 64).";
        QTest::newRow("id and action") << "standin" << QByteArray("POST") << "preferences/webhooks/sources" << "zapier" << "rotate"
                                       << QJsonObject() << true << "200" << "";
        // The id travels as one checked segment, so it names no other route.
        QTest::newRow("unsafe id") << "standin" << QByteArray("POST") << "preferences/webhooks/sources" << "../../preferences"
                                   << "rotate" << QJsonObject() << true << "" << "Unknown source.";
        QTest::newRow("refused without words") << "refusing" << QByteArray("POST") << "preferences/kavo_brew/install" << QString()
                                               << QString() << QJsonObject() << true << "" << "Request failed (503)";
        QTest::newRow("not ready, not waiting") << "idle" << QByteArray("POST") << "preferences/webhooks/sources" << QString()
                                                << QString() << QJsonObject() << false << ""
                                                << "Backend not ready. Try again in a moment.";
        QTest::newRow("ready later, waited for") << "later" << QByteArray("GET") << "preferences/webhooks/status" << QString()
                                                 << QString() << QJsonObject() << true << "200" << "";
        // The query goes out encoded, as the route reads it.
        QTest::newRow("query") << "standin" << QByteArray("GET") << "task_ledger/recent?limit=many" << QString() << QString()
                               << QJsonObject() << true << "" << "limit must be a number";
        QTest::newRow("nobody listening") << "closed" << QByteArray("GET") << "preferences/webhooks/status" << QString()
                                          << QString() << QJsonObject() << false << "" << "Backend unavailable.";
    }

    void runEndsInResultOrAlert()
    {
        QFETCH(QString, backend);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, id);
        QFETCH(QString, action);
        QFETCH(QJsonObject, body);
        QFETCH(bool, waits);
        QFETCH(QString, result);
        QFETCH(QString, alertText);
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        if (backend == u"idle") {
            endpoint.setIdle();
        } else if (backend == u"later") {
            endpoint.setIdle();
            endpoint.setStartHandler([&endpoint, this] {
                QTimer::singleShot(300, &endpoint, [&endpoint, this] { endpoint.setReady(m_backend.baseUrl(), m_backend.token()); });
            });
        } else if (backend == u"closed") {
            // A port nothing listens on.
            endpoint.setReady(QUrl(QStringLiteral("http://127.0.0.1:9")), m_backend.token());
        } else if (backend == u"refusing") {
            QCOMPARE(call("POST", QStringLiteral("/test/refuse"),
                          QJsonObject{{"method", "POST"}, {"path", path}, {"status", 503}, {"error", ""}}),
                     200);
        }
        PaneActionTestState state;
        QObject owner;
        auto* paneAction = new PaneAction({&state.busy, &state.result, &state.alert}, [&endpoint] { return &endpoint; }, &owner);
        PaneRequest request;
        request.method = method;
        request.path = path.section(u'?', 0, 0);
        if (path.contains(u'?'))
            request.query.insert(path.section(u'?', 1).section(u'=', 0, 0), path.section(u'=', 1));
        if (!id.isEmpty())
            request.id = id;
        request.action = action;
        if (!body.isEmpty())
            request.body = body;
        request.waitsForBackend = waits;
        QSignalSpy busy(paneAction, &PaneAction::busyChanged);
        QSignalSpy finished(paneAction, &PaneAction::finished);
        QVERIFY(paneAction->run(sendingBody(paneAction, request)));
        // A run that never suspends (nothing to send) has ended already.
        QCOMPARE(state.busy, finished.isEmpty());
        QCOMPARE(paneAction->isBusy(), finished.isEmpty());
        QVERIFY(finished.count() == 1 || finished.wait(30000));
        QVERIFY(!state.busy);
        QCOMPARE(busy.count(), 2);
        QCOMPARE(state.result, result);
        QCOMPARE(paneAction->resultText(), result);
        QCOMPARE(state.alert.shown, !alertText.isEmpty());
        QCOMPARE(state.alert.text, alertText);
        if (!alertText.isEmpty())
            QCOMPARE(state.alert.title, QStringLiteral("Could not do it"));
        if (backend == u"later")
            QCOMPARE(endpoint.startCount(), 1);
    }

    void requestKeepsItsBaseURL_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("alertText");
        QTest::newRow("the endpoint's address") << false << QStringLiteral("200") << QString();
        QTest::newRow("pinned to where the flow started") << true << QString() << backendUnavailableText();
    }
    // A flow keeps the address it started with, whatever the endpoint says now.
    void requestKeepsItsBaseURL()
    {
        QFETCH(bool, pinned);
        QFETCH(QString, result);
        QFETCH(QString, alertText);
        PaneActionTestState state;
        QObject owner;
        auto* paneAction = new PaneAction({&state.busy, &state.result, &state.alert}, [this] { return m_endpoint.get(); }, &owner);
        PaneRequest request{"GET", QStringLiteral("preferences")};
        if (pinned)
            // A port nothing listens on.
            request.baseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
        QSignalSpy finished(paneAction, &PaneAction::finished);
        QVERIFY(paneAction->run(sendingBody(paneAction, request)));
        QVERIFY(finished.wait(30000));
        QCOMPARE(state.result, result);
        QCOMPARE(state.alert.text, alertText);
    }

    // One run at a time unless the action overlaps; the refused start runs nothing.
    void overlap_data()
    {
        QTest::addColumn<bool>("overlapping");
        QTest::newRow("refused") << false;
        QTest::newRow("allowed") << true;
    }

    void overlap()
    {
        QFETCH(bool, overlapping);
        slowDown(QStringLiteral("preferences/webhooks/status"), 0.5);
        PaneActionTestState state;
        QObject owner;
        const PaneAction::Overlap overlap = overlapping ? PaneAction::Overlap::Allowed : PaneAction::Overlap::Refused;
        auto* paneAction = new PaneAction({&state.busy, &state.result, nullptr}, [this] { return m_endpoint.get(); }, &owner, overlap);
        PaneRequest request{"GET", QStringLiteral("preferences/webhooks/status")};
        QSignalSpy busy(paneAction, &PaneAction::busyChanged);
        QSignalSpy finished(paneAction, &PaneAction::finished);
        QVERIFY(paneAction->run(sendingBody(paneAction, request)));
        QCOMPARE(paneAction->run(sendingBody(paneAction, request)), overlapping);
        const int runs = overlapping ? 2 : 1;
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), runs, 30000);
        QTest::qWait(100);
        QCOMPARE(finished.count(), runs);
        // Busy from the first start to the last end.
        QCOMPARE(busy.count(), 2);
        QVERIFY(!state.busy);
        QCOMPARE(state.result, QStringLiteral("200"));
    }

    // A run ends at its next await when its owner goes or it is cancelled: nothing after the
    // await runs, nothing is shown, and no end is reported.
    void cancelledRunsStop_data()
    {
        QTest::addColumn<bool>("ownerGoes");
        QTest::newRow("owner goes") << true;
        QTest::newRow("cancelled") << false;
    }

    void cancelledRunsStop()
    {
        QFETCH(bool, ownerGoes);
        slowDown(QStringLiteral("preferences/webhooks/status"), 1.0);
        PaneActionTestState state;
        auto owner = std::make_unique<QObject>();
        auto* paneAction = new PaneAction({&state.busy, &state.result, &state.alert}, [this] { return m_endpoint.get(); }, owner.get());
        bool continued = false;
        QSignalSpy finished(paneAction, &PaneAction::finished);
        QSignalSpy busy(paneAction, &PaneAction::busyChanged);
        QVERIFY(paneAction->run([paneAction, &continued](CancelToken token) -> QCoro::Task<PaneActionEnd> {
            PaneRequest request{"GET", QStringLiteral("preferences/webhooks/status")};
            QCoro::Task<BackendReply> sending = paneAction->send(token, request);
            co_await token.task(std::move(sending));
            continued = true;
            co_return PaneActionEnd::alerting(QStringLiteral("Done"), QStringLiteral("Should not show"));
        }));
        QTest::qWait(100);
        if (ownerGoes) {
            owner.reset();
        } else {
            paneAction->cancel();
            QTRY_VERIFY_WITH_TIMEOUT(!paneAction->isBusy(), 5000);
            QCOMPARE(busy.count(), 2);
            QVERIFY(!state.busy);
            QCOMPARE(finished.count(), 0);
        }
        QTest::qWait(1500);
        QVERIFY(!continued);
        QVERIFY(!state.alert.shown);
        QVERIFY(state.result.isEmpty());
    }

    // A restart stands in for the run under way, even where runs do not overlap: only the new
    // run ends, busy throughout. A quiet run shows nothing of its own.
    void restartAndQuietRuns()
    {
        slowDown(QStringLiteral("preferences/webhooks/status"), 1.0);
        PaneActionTestState state;
        QObject owner;
        auto* paneAction = new PaneAction({&state.busy, &state.result, &state.alert}, [this] { return m_endpoint.get(); }, &owner);
        const auto ending = [paneAction](QString path, QString text) -> PaneAction::Body {
            return [paneAction, path, text](CancelToken token) -> QCoro::Task<PaneActionEnd> {
                QCoro::Task<BackendReply> sending = paneAction->send(token, PaneRequest{"GET", path});
                co_await token.task(std::move(sending));
                co_return PaneActionEnd::result(text);
            };
        };
        QSignalSpy finished(paneAction, &PaneAction::finished);
        QSignalSpy busy(paneAction, &PaneAction::busyChanged);
        QVERIFY(paneAction->run(ending(QStringLiteral("preferences/webhooks/status"), QStringLiteral("first"))));
        QTest::qWait(100);
        paneAction->restart(ending(QStringLiteral("preferences"), QStringLiteral("second")));
        QVERIFY(finished.wait(20000));
        QCOMPARE(state.result, QStringLiteral("second"));
        QTRY_VERIFY_WITH_TIMEOUT(!paneAction->isBusy(), 5000);
        QTest::qWait(1500);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(state.result, QStringLiteral("second"));
        QCOMPARE(busy.count(), 2);

        // Steps that show their own outcome leave the result line and the alert alone.
        bool stepped = false;
        QVERIFY(paneAction->run(PaneAction::quietly([paneAction, &stepped](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<BackendReply> sending = paneAction->send(token, PaneRequest{"GET", QStringLiteral("preferences")});
            stepped = (co_await token.task(std::move(sending))).isSuccess();
        })));
        QVERIFY(finished.wait(20000));
        QVERIFY(stepped);
        QCOMPARE(state.result, QStringLiteral("second"));
        QVERIFY(!state.alert.shown);
    }

    // A step inside a run, of another action or of the run's own: counted in its action's busy
    // state while it runs, awaited by the run, its end shown as a run's (without finished()) or
    // its value handed back; ended with the run, and ending the run when its own action ends.
    void stepsInsideRuns_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("sameAction");
        QTest::addColumn<QString>("interruption");
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("stepResult");
        QTest::addColumn<QString>("stepAlert");
        QTest::newRow("result line") << "result" << false << "" << "200" << "200" << "";
        QTest::newRow("alert") << "alert" << false << "" << "Refused 200" << "" << "Refused 200";
        QTest::newRow("value") << "value" << false << "" << "200" << "" << "";
        QTest::newRow("quiet") << "quiet" << false << "" << "stepped" << "" << "";
        // The run's own end replaces the step's result line.
        QTest::newRow("in its own action's run") << "result" << true << "" << "200" << "run done" << "";
        QTest::newRow("run cancelled mid-step") << "result" << false << "run cancelled" << "" << "" << "";
        QTest::newRow("run's owner goes mid-step") << "result" << false << "run's owner goes" << "" << "" << "";
        QTest::newRow("step's action cancelled") << "result" << false << "step cancelled" << "" << "" << "";
        QTest::newRow("step's action goes") << "result" << false << "step's action goes" << "" << "" << "";
    }

    void stepsInsideRuns()
    {
        QFETCH(QString, ending);
        QFETCH(bool, sameAction);
        QFETCH(QString, interruption);
        QFETCH(QString, got);
        QFETCH(QString, stepResult);
        QFETCH(QString, stepAlert);
        const QString path = QStringLiteral("preferences/webhooks/status");
        slowDown(path, 1.0);
        PaneActionTestState runState;
        PaneActionTestState stepState;
        auto runOwner = std::make_unique<QObject>();
        auto stepOwner = std::make_unique<QObject>();
        const PaneAction::BackendSource backend = [this] { return m_endpoint.get(); };
        QPointer<PaneAction> run = new PaneAction({&runState.busy, &runState.result, &runState.alert}, backend, runOwner.get());
        QPointer<PaneAction> step = sameAction
            ? run
            : QPointer<PaneAction>(new PaneAction({&stepState.busy, &stepState.result, &stepState.alert}, backend, stepOwner.get()));
        PaneActionTestState& shownByStep = sameAction ? runState : stepState;
        QSignalSpy stepBusy(step.data(), &PaneAction::busyChanged);
        QSignalSpy runFinished(run.data(), &PaneAction::finished);
        QSignalSpy stepFinished(step.data(), &PaneAction::finished);
        QString received;
        bool continued = false;
        PaneAction* stepAction = step.data();
        QVERIFY(run->run([stepAction, ending, path, &received, &continued](CancelToken token) -> QCoro::Task<PaneActionEnd> {
            const auto status = [stepAction, path](CancelToken token) -> QCoro::Task<int> {
                QCoro::Task<BackendReply> sending = stepAction->send(token, PaneRequest{"GET", path});
                const BackendReply reply = co_await token.task(std::move(sending));
                co_return reply.status.value_or(0);
            };
            if (ending == u"value") {
                QCoro::Task<int> stepping = stepAction->during(token, status);
                const int value = co_await token.task(std::move(stepping));
                received = QString::number(value);
            } else if (ending == u"quiet") {
                QCoro::Task<> stepping = stepAction->during(token, [status](CancelToken token) -> QCoro::Task<> {
                    QCoro::Task<int> asking = status(token);
                    co_await token.task(std::move(asking));
                });
                co_await token.task(std::move(stepping));
                received = QStringLiteral("stepped");
            } else {
                QCoro::Task<PaneActionEnd> stepping =
                    stepAction->during(token, [status, ending](CancelToken token) -> QCoro::Task<PaneActionEnd> {
                        QCoro::Task<int> asking = status(token);
                        const int value = co_await token.task(std::move(asking));
                        const QString text = QString::number(value);
                        if (ending == u"alert")
                            co_return PaneActionEnd::alerting(QStringLiteral("Could not step"), QStringLiteral("Refused ") + text);
                        co_return PaneActionEnd::result(text);
                    });
                const PaneActionEnd end = co_await token.task(std::move(stepping));
                received = end.alert ? end.alert->text : end.resultText.value_or(QString());
            }
            continued = true;
            co_return PaneActionEnd::result(QStringLiteral("run done"));
        }));
        // Busy from the step's start, which comes before the run's first await.
        QVERIFY(step->isBusy());
        QVERIFY(shownByStep.busy);
        QVERIFY(run->isBusy());
        QTest::qWait(200);
        QVERIFY(step->isBusy());
        if (interruption == u"run cancelled")
            run->cancel();
        else if (interruption == u"run's owner goes")
            runOwner.reset();
        else if (interruption == u"step cancelled")
            step->cancel();
        else if (interruption == u"step's action goes")
            stepOwner.reset();
        if (interruption.isEmpty()) {
            QVERIFY(runFinished.wait(20000));
            QCOMPARE(received, got);
            QCOMPARE(runState.result, QStringLiteral("run done"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!run || !run->isBusy(), 5000);
            QTest::qWait(1500);
            QVERIFY(!continued);
            QCOMPARE(runFinished.count(), 0);
            QVERIFY(runState.result.isEmpty());
        }
        if (step) {
            QVERIFY(!step->isBusy());
            QCOMPARE(stepBusy.count(), 2);
        }
        // An action that goes takes its fields with it.
        if (step)
            QVERIFY(!shownByStep.busy);
        // A step reports no end of its own.
        if (!sameAction)
            QCOMPARE(stepFinished.count(), 0);
        QCOMPARE(shownByStep.result, stepResult);
        QCOMPARE(shownByStep.alert.shown, !stepAlert.isEmpty());
        QCOMPARE(shownByStep.alert.text, stepAlert);
    }

    // The alert's box: its texts plain, its buttons answering, OK answering nothing.
    void alertShowsAndAnswers_data()
    {
        QTest::addColumn<bool>("withButtons");
        QTest::addColumn<QString>("answer");
        QTest::newRow("ok") << false << "";
        QTest::newRow("copy") << true << "copy";
        QTest::newRow("done") << true << "done";
    }

    void alertShowsAndAnswers()
    {
        QFETCH(bool, withButtons);
        QFETCH(QString, answer);
        QWidget pane;
        PaneAlert alert;
        PaneAlertPresenter presenter(QStringLiteral("testAlert"));
        QStringList answers;
        const auto answered = [&](const QString& given) {
            answers.append(given);
            alert.dismiss();
        };
        alert.show(QStringLiteral("Secret <b>for</b> a"), QStringLiteral("s3cr3t <i>x</i>"),
                   withButtons ? QList<PaneAlertButton>{{QStringLiteral("Copy secret"), QStringLiteral("copy"),
                                                          QMessageBox::AcceptRole, QStringLiteral("copySecret")},
                                                         {QStringLiteral("Done"), QStringLiteral("done"), QMessageBox::RejectRole,
                                                          QStringLiteral("doneButton"), QMessageBox::Cancel}}
                               : QList<PaneAlertButton>{});
        if (withButtons)
            alert.icon = QMessageBox::Warning;
        // Not on screen while the pane is hidden.
        presenter.present(alert, &pane, answered);
        QVERIFY(!presenter.box());
        pane.show();
        presenter.present(alert, &pane, answered);
        QMessageBox* box = presenter.box();
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("testAlert"));
        QCOMPARE(box->text(), QStringLiteral("Secret <b>for</b> a"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->windowTitle(), QStringLiteral("Secret <b>for</b> a"));
        QCOMPARE(box->icon(), withButtons ? QMessageBox::Warning : QMessageBox::Information);
        // Presenting again while it is open opens no second box.
        presenter.present(alert, &pane, answered);
        QCOMPARE(presenter.box(), box);
        QCOMPARE(pane.findChildren<QMessageBox*>().size(), 1);
        if (withButtons) {
            QCOMPARE(box->buttons().size(), 2);
            // A standard button is the platform's own.
            QCOMPARE(box->button(QMessageBox::Cancel)->objectName(), QStringLiteral("doneButton"));
            box->findChild<QPushButton*>(answer == u"copy" ? QStringLiteral("copySecret") : QStringLiteral("doneButton"))->click();
        } else {
            QCOMPARE(box->buttons().size(), 1);
            box->accept();
        }
        // Answered, the box is closing: no longer the open one.
        QVERIFY(!presenter.box());
        QCOMPARE(answers, QStringList{answer});
        QVERIFY(!alert.shown);
        QVERIFY(alert.text.isEmpty());
        // Shown again at once, before the closing box is gone, the alert opens a new box.
        alert.show(QStringLiteral("Again"), QStringLiteral("Second"));
        presenter.present(alert, &pane, answered);
        QVERIFY(presenter.box());
        QVERIFY(presenter.box() != box);
        QCOMPARE(presenter.box()->text(), QStringLiteral("Again"));
        presenter.box()->accept();
        QTRY_COMPARE_WITH_TIMEOUT(pane.findChildren<QMessageBox*>().size(), 0, 5000);
    }

    // A default button, by answer or standard, and a check box whose state comes with the answer.
    void alertDefaultButtonAndCheckBox_data()
    {
        QTest::addColumn<QString>("defaultAnswer");
        QTest::addColumn<int>("defaultStandard");
        QTest::addColumn<int>("checkBox");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("checked");
        // checkBox: -1 none, else its initial state.
        QTest::newRow("default by answer") << "keep" << int(QMessageBox::NoButton) << -1 << false << "forgetButton"
                                           << "keepButton" << "forget" << false;
        QTest::newRow("default standard") << "" << int(QMessageBox::Cancel) << -1 << false << "cancelButton"
                                          << "cancelButton" << "" << false;
        QTest::newRow("check box as given") << "" << int(QMessageBox::NoButton) << 1 << false << "forgetButton"
                                            << "" << "forget" << true;
        QTest::newRow("check box ticked") << "keep" << int(QMessageBox::NoButton) << 0 << true << "forgetButton"
                                          << "keepButton" << "forget" << true;
        QTest::newRow("check box unticked") << "" << int(QMessageBox::Cancel) << 1 << true << "keepButton"
                                            << "cancelButton" << "keep" << false;
    }

    void alertDefaultButtonAndCheckBox()
    {
        QFETCH(QString, defaultAnswer);
        QFETCH(int, defaultStandard);
        QFETCH(int, checkBox);
        QFETCH(bool, tick);
        QFETCH(QString, clicked);
        QFETCH(QString, defaultButton);
        QFETCH(QString, answer);
        QFETCH(bool, checked);
        QWidget pane;
        pane.show();
        PaneAlert alert;
        PaneAlertPresenter presenter(QStringLiteral("testAlert"));
        alert.show(QStringLiteral("Forget?"), QStringLiteral("It cannot be undone."),
                   {{QStringLiteral("Forget"), QStringLiteral("forget"), QMessageBox::DestructiveRole, QStringLiteral("forgetButton")},
                    {QStringLiteral("Keep"), QStringLiteral("keep"), QMessageBox::RejectRole, QStringLiteral("keepButton")},
                    {QString(), QString(), QMessageBox::RejectRole, QStringLiteral("cancelButton"), QMessageBox::Cancel}});
        if (!defaultAnswer.isEmpty())
            alert.defaultAnswer = defaultAnswer;
        alert.defaultStandard = QMessageBox::StandardButton(defaultStandard);
        if (checkBox >= 0)
            alert.checkBox = PaneAlertCheckBox{QStringLiteral("Also clear the cache"), checkBox == 1, QStringLiteral("clearCache")};
        QList<QPair<QString, bool>> answers;
        presenter.present(alert, &pane, [&](const QString& given, bool ticked) {
            answers.append({given, ticked});
            alert.dismiss();
        });
        QMessageBox* box = presenter.box();
        QVERIFY(box);
        if (defaultButton.isEmpty())
            QVERIFY(!box->defaultButton());
        else
            QCOMPARE(box->defaultButton()->objectName(), defaultButton);
        QCOMPARE(bool(box->checkBox()), checkBox >= 0);
        if (box->checkBox()) {
            QCOMPARE(box->checkBox()->objectName(), QStringLiteral("clearCache"));
            QCOMPARE(box->checkBox()->text(), QStringLiteral("Also clear the cache"));
            QCOMPARE(box->checkBox()->isChecked(), checkBox == 1);
            if (tick)
                box->checkBox()->click();
        }
        box->findChild<QPushButton*>(clicked)->click();
        QCOMPARE(answers, (QList<QPair<QString, bool>>{{answer, checked}}));
        // Dismissed, the alert keeps neither its default nor its check box for the next showing.
        QVERIFY(!alert.defaultAnswer);
        QCOMPARE(alert.defaultStandard, QMessageBox::NoButton);
        QVERIFY(!alert.checkBox);
        QTRY_COMPARE_WITH_TIMEOUT(pane.findChildren<QMessageBox*>().size(), 0, 5000);
    }

    // A box still open when its presenter goes closes unanswered.
    void alertGoesWithItsPresenter()
    {
        QWidget pane;
        pane.show();
        PaneAlert alert;
        alert.show(QStringLiteral("Forget?"), QStringLiteral("It cannot be undone."));
        bool answered = false;
        QPointer<QMessageBox> box;
        {
            PaneAlertPresenter presenter(QStringLiteral("testAlert"));
            presenter.present(alert, &pane, [&](const QString&) { answered = true; });
            box = presenter.box();
            QVERIFY(box);
        }
        QVERIFY(box);
        QVERIFY(!box->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!box, 5000);
        QVERIFY(!answered);
    }
};

KAVO_TEST(TestPaneAction)
#include "TestPaneAction.moc"
