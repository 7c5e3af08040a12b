#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "design/FirstRunChrome.h"
#include "design/MotionPreference.h"
#include "design/StreamingReveal.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "setup/LLMChoiceModel.h"
#include "setup/Screen3LLMChoice.h"
#include "support/AccessibilityEar.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"
#include "support/TabStopWalk.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "SetupTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QVariantAnimation>

#include <memory>

Q_DECLARE_METATYPE(LLMChoice)

namespace {

// An OpenAI-compatible server's answer: its model list (`models`, the entries of "data") or a
// chat reply of "OK".
ScriptedHttpServer::Response chatServerAnswer(const ScriptedHttpServer::Request& request, const QByteArray& models)
{
    if (request.target.endsWith("/models"))
        return ScriptedHttpServer::json(200, "{\"data\":[" + models + "]}");
    return ScriptedHttpServer::Response{200, "data: {\"choices\":[{\"delta\":{\"content\":\"OK\"}}]}\n\ndata: [DONE]\n\n",
                                        {{"Content-Type", "text/event-stream"}}, 0};
}

// The engine screen on `choice`, shown in an active window tall enough for every card, its
// backend out of reach.
struct ActiveLLMChoiceScreen
{
    explicit ActiveLLMChoiceScreen(LLMChoice choice) : model(&endpoint)
    {
        model.setChoice(choice);
        screen.resize(640, 900);
        screen.show();
        screen.activateWindow();
    }
    StaticBackendEndpoint endpoint{unreachableLoopbackURL(), QStringLiteral("token")};
    LLMChoiceModel model;
    Screen3LLMChoice screen{&model};
};

// The engine screen against the stand-in with the own-backend card chosen and an address typed
// whose server takes the connection and never answers, so a check or a validation stays running.
struct SilentRemoteScreen
{
    StandinBackend backend;
    QTcpServer silent;
    std::unique_ptr<StaticBackendEndpoint> endpoint;
    std::unique_ptr<LLMChoiceModel> model;
    std::unique_ptr<Screen3LLMChoice> screen;

    bool open()
    {
        if (!backend.start() || !silent.listen(QHostAddress::LocalHost))
            return false;
        endpoint = std::make_unique<StaticBackendEndpoint>(backend.baseUrl(), backend.token());
        model = std::make_unique<LLMChoiceModel>(endpoint.get());
        screen = std::make_unique<Screen3LLMChoice>(model.get());
        screen->resize(800, 700);
        screen->show();
        screen->activateWindow();
        if (!QTest::qWaitForWindowActive(screen.get()))
            return false;
        QTest::mouseClick(screen->card(LLMChoice::remote), Qt::LeftButton);
        QTest::keyClicks(screen->remoteField(), QStringLiteral("127.0.0.1:%1/v1").arg(silent.serverPort()));
        return true;
    }
};

} // namespace

class TestLLMChoice : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test starts without downloaded models (the simulated server keeps them on disk).
        QDir(QDir::homePath() + "/.kavo/mlx").removeRecursively();
        QDir(QDir::homePath() + "/.kavo/mlx-serve").removeRecursively();
    }

    void remoteAddresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("bare address") << "  192.168.1.20:8000/v1\n" << "http://192.168.1.20:8000/v1";
        QTest::newRow("a host that starts with http") << "httpserver.lan/v1" << "http://httpserver.lan/v1";
        QTest::newRow("capital scheme kept") << "HTTP://box:8000/v1/" << "HTTP://box:8000/v1/";
        QTest::newRow("https kept") << "https://api.example.com/v1" << "https://api.example.com/v1";
    }

    void remoteAddresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QCOMPARE(normalizedRemoteURL(typed), normalized);
    }

    void eachChoiceSavesItsExactBody_data()
    {
        QTest::addColumn<LLMChoice>("choice");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("exo") << LLMChoice::exo
            << QByteArray("{\"backend_base_url\":\"http://127.0.0.1:52415/v1\",\"exo_backend_base_url\":\"http://127.0.0.1:52415/v1\","
                          "\"inference_engine\":\"exo\",\"llm_setup_complete\":true,\"mlx_enabled\":false,\"use_external_backend\":false}");
        QTest::newRow("later") << LLMChoice::later << QByteArray("{\"llm_setup_complete\":false,\"mlx_enabled\":false}");
    }

    void eachChoiceSavesItsExactBody()
    {
        QFETCH(LLMChoice, choice);
        QFETCH(QByteArray, body);
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        LLMChoiceModel model(&endpoint);
        QSignalSpy leaving(&model, &LLMChoiceModel::continueRequested);
        model.setChoice(choice);
        QCOMPARE(model.primaryButtonTitle(), QStringLiteral("Continue"));
        model.pressPrimary();
        QVERIFY(leaving.wait(10000));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.first().target, QByteArray("/preferences"));
        QCOMPARE(server.requests.first().headers.value("x-auth-token"), QByteArray("t"));
        QCOMPARE(server.requests.first().body, body);
    }

    // A server with one chat model: the check shows it in the model box, as the model chat uses.
    void aCheckedServersOnlyModelFillsTheBox()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        ScriptedHttpServer api([](const ScriptedHttpServer::Request& request) {
            return chatServerAnswer(request, "{\"id\":\"m-only\"},{\"id\":\"text-embedding-3-small\"}");
        });
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LLMChoiceModel model(&endpoint);
        Screen3LLMChoice screen(&model);
        QTest::mouseClick(screen.card(LLMChoice::remote), Qt::LeftButton);
        QTest::keyClicks(screen.remoteField(), QStringLiteral("127.0.0.1:%1/v1").arg(api.port()));
        QTest::mouseClick(screen.remoteCheckButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isCheckingRemote() && model.remoteCheckOK(), 30000);
        QCOMPARE(screen.remoteCheckStatus()->text(), QStringLiteral("Connected: 1 chat model (1 embedding model left out)"));
        QCOMPARE(screen.remoteModelPicker()->currentText(), QStringLiteral("m-only"));
        QCOMPARE(model.remoteModel(), QStringLiteral("m-only"));
    }

    void aCheckResultIsHeardOnce_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("typeAddress");
        QTest::addColumn<QString>("heard");
        QTest::newRow("connected") << 200 << true << "Connected: 1 chat model";
        QTest::newRow("refused key") << 401 << true << "The server answered 401: check the API key.";
        QTest::newRow("no address") << 200 << false << "Please enter a backend URL, or choose another option.";
    }

    // The check's result line is read out as the check ends, once; the focus stays on the check.
    void aCheckResultIsHeardOnce()
    {
        QFETCH(int, status);
        QFETCH(bool, typeAddress);
        QFETCH(QString, heard);
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        ScriptedHttpServer api([status](const ScriptedHttpServer::Request& request) {
            if (status != 200)
                return ScriptedHttpServer::json(status, "{\"error\":{\"message\":\"Incorrect API key provided\"}}");
            return chatServerAnswer(request, "{\"id\":\"m-only\"}");
        });
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LLMChoiceModel model(&endpoint);
        Screen3LLMChoice screen(&model);
        screen.resize(800, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTest::mouseClick(screen.card(LLMChoice::remote), Qt::LeftButton);
        if (typeAddress)
            QTest::keyClicks(screen.remoteField(), QStringLiteral("127.0.0.1:%1/v1").arg(api.port()));
        AccessibilityEar ear;
        screen.remoteCheckButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen.remoteCheckButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!ear.announcements().isEmpty(), 30000);
        QCOMPARE(screen.remoteCheckStatus()->text(), heard);
        QCOMPARE(ear.announcements().last().name, heard);
        QVERIFY(!model.isCheckingRemote());
        QCOMPARE(QApplication::focusWidget(), screen.remoteCheckButton());
        // A later refresh of the screen (typing on) says nothing again.
        QTest::keyClicks(screen.remoteKeyField(), QStringLiteral("k"));
        QCOMPARE(ear.announcements().size(), 1);
    }

    // In the smallest window (800 × 500: the page some 330 high between the wizard's header and
    // its buttons) the result line lies below the fold when the check ends: it is scrolled into
    // view before it is told, and told once, as the page's status.
    void aCheckResultIsShownWhenTold()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        ScriptedHttpServer api([](const ScriptedHttpServer::Request& request) {
            return chatServerAnswer(request, "{\"id\":\"m-only\"}");
        });
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LLMChoiceModel model(&endpoint);
        Screen3LLMChoice screen(&model);
        screen.resize(800, 420);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTest::mouseClick(screen.card(LLMChoice::remote), Qt::LeftButton);
        QTest::keyClicks(screen.remoteField(), QStringLiteral("127.0.0.1:%1/v1").arg(api.port()));
        auto* scroll = screen.findChild<QScrollArea*>();
        QVERIFY(scroll);
        QLabel* line = screen.remoteCheckStatus();
        const auto lineInView = [&] {
            const QRect shown(line->mapTo(scroll->viewport(), QPoint(0, 0)), line->size());
            return line->isVisible() && scroll->viewport()->rect().contains(shown);
        };
        // Whether the page showed the line as each announcement was told.
        QList<bool> inViewWhenTold;
        AccessibilityEar ear;
        ear.onHeard = [&](const AccessibilityEar::Heard& heard) {
            if (heard.type == QAccessible::ObjectShow && heard.role == QAccessible::Notification)
                inViewWhenTold << lineInView();
        };
        screen.remoteCheckButton()->setFocus(Qt::TabFocusReason);
        scroll->verticalScrollBar()->setValue(0);
        QTest::keyClick(screen.remoteCheckButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isCheckingRemote() && !ear.announcements().isEmpty(), 30000);
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("Connected: 1 chat model"));
        QCOMPARE(ear.announcements().first().name, line->text());
        QVERIFY2(inViewWhenTold == QList<bool>{true}, qPrintable(QStringLiteral("line at %1, the page shows %2 high")
                                                                 .arg(line->mapTo(scroll->viewport(), QPoint(0, 0)).y())
                                                                 .arg(scroll->viewport()->height())));
        QVERIFY(lineInView());
        ear.onHeard = nullptr;
    }

    // The own-backend path checks through the backend as chat goes: the key the user typed, a
    // chat model the user picks among the server's (embedding models left out), then the save.
    void remoteCheckGoesThroughTheBackendAndThePickedModelIsSaved()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        ScriptedHttpServer api([](const ScriptedHttpServer::Request& request) {
            if (request.headers.value("authorization") != "Bearer sk-wizard-key")
                return ScriptedHttpServer::json(401, "{\"error\":{\"message\":\"Incorrect API key provided\"}}");
            return chatServerAnswer(request, "{\"id\":\"m-chat\"},{\"id\":\"m-large\"},{\"id\":\"text-embedding-3-small\"}");
        });
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LLMChoiceModel model(&endpoint);
        Screen3LLMChoice screen(&model);
        QTest::mouseClick(screen.card(LLMChoice::remote), Qt::LeftButton);
        QVERIFY(screen.remoteKeyField()->isVisibleTo(&screen));
        QCOMPARE(screen.remoteKeyField()->echoMode(), QLineEdit::Password);
        const QString address = QStringLiteral("127.0.0.1:%1/v1").arg(api.port());
        QTest::keyClicks(screen.remoteField(), address);
        QSignalSpy leaving(&model, &LLMChoiceModel::continueRequested);

        // Without the key: a 401 confirms nothing; the server's refusal in words beside the check,
        // and nothing saved yet.
        QTest::mouseClick(screen.primaryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isValidatingURL() && !model.urlValidationError().isEmpty(), 30000);
        QCOMPARE(model.urlValidationError(), QStringLiteral("Could not confirm that server at /models. The URL will still be "
                                                            "saved, and you can adjust it later in Settings \u2192 Models."));
        QCOMPARE(screen.remoteCheckStatus()->text(), QStringLiteral("The server answered 401: check the API key."));
        QCOMPARE(leaving.count(), 0);
        QVERIFY(callStandin(backend, "GET", "preferences").second.value("backend_base_url").toString().isEmpty());

        QTest::keyClicks(screen.remoteKeyField(), QStringLiteral("sk-wizard-key"));
        QTest::mouseClick(screen.remoteCheckButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isCheckingRemote() && model.remoteCheckOK(), 30000);
        QCOMPARE(screen.remoteCheckStatus()->text(),
                 QStringLiteral("Connected: 2 chat models (1 embedding model left out). Choose the model to chat with."));
        QCOMPARE(screen.remoteModelPicker()->count(), 2);
        QCOMPARE(screen.remoteModelPicker()->itemText(1), QStringLiteral("m-large"));
        QVERIFY(model.remoteModel().isEmpty());
        // No model is taken for the user.
        QTest::mouseClick(screen.primaryButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(model.urlValidationError(), QStringLiteral("Choose the model to chat with."), 30000);
        QCOMPARE(leaving.count(), 0);

        screen.remoteModelPicker()->setCurrentIndex(1);
        QCOMPARE(model.remoteModel(), QStringLiteral("m-large"));
        QTest::mouseClick(screen.primaryButton(), Qt::LeftButton);
        QVERIFY(leaving.wait(30000));
        const ScriptedHttpServer::Request asked = api.requests.last();
        QVERIFY(asked.target.endsWith("/v1/chat/completions"));
        QCOMPARE(jsonObject(asked.body).value("model").toString(), QStringLiteral("m-large"));
        QVERIFY(!asked.headers.contains("x-auth-token"));
        const QJsonObject saved = callStandin(backend, "GET", "preferences").second;
        QCOMPARE(saved.value("backend_base_url").toString(), QStringLiteral("http://") + address);
        QCOMPARE(saved.value("inference_engine").toString(), QStringLiteral("external"));
        QCOMPARE(saved.value("external_model").toString(), QStringLiteral("m-large"));
        QVERIFY(saved.value("backend_api_key_set").toBool());
        QVERIFY(!saved.contains("backend_api_key"));
        QVERIFY(!model.isValidatingURL());
    }

    // A server that cannot be confirmed is said so; Continue again saves the address as it is.
    void aFailedCheckIsShownThenSavedOnTheSecondContinue()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        quint16 closedPort = 0;
        {
            ScriptedHttpServer gone;
            closedPort = gone.port();
        }
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LLMChoiceModel model(&endpoint);
        model.setChoice(LLMChoice::remote);
        model.setRemoteURL(QStringLiteral("127.0.0.1:%1/v1").arg(closedPort));
        QSignalSpy leaving(&model, &LLMChoiceModel::continueRequested);
        model.pressPrimary();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isValidatingURL() && !model.urlValidationError().isEmpty(), 30000);
        QCOMPARE(model.urlValidationError(), QStringLiteral("Could not confirm that server at /models. The URL will still be "
                                                            "saved, and you can adjust it later in Settings \u2192 Models."));
        QVERIFY2(model.remoteCheckMessage().startsWith(QStringLiteral("Nothing answers at http://127.0.0.1:%1").arg(closedPort)),
                 qPrintable(model.remoteCheckMessage()));
        QCOMPARE(leaving.count(), 0);
        model.pressPrimary();
        QVERIFY(leaving.wait(30000));
        QCOMPARE(callStandin(backend, "GET", "preferences").second.value("backend_base_url").toString(),
                 QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort));
    }

    // Pressed from the keyboard, the check keeps the focus while it runs: a disabled button would
    // hand it to the next card, which a second Space then chose.
    void aFocusedCheckKeepsTheFocusWhileItChecks()
    {
        SilentRemoteScreen fixture;
        QVERIFY2(fixture.open(), qPrintable(fixture.backend.standardError()));
        LLMChoiceModel& model = *fixture.model;
        Screen3LLMChoice& screen = *fixture.screen;
        screen.remoteCheckButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen.remoteCheckButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(model.isCheckingRemote(), 10000);
        QCOMPARE(QApplication::focusWidget(), screen.remoteCheckButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(model.choice(), LLMChoice::remote);
        QVERIFY(model.isCheckingRemote());
    }

    // Continue, pressed by key or by mouse, keeps the keys while it validates: a screen reader hears
    // the focus stay on it, named "Validating…", and that told once as a status; it looks
    // unavailable and a Space on it chooses nothing and presses nothing, and after it is Continue.
    void continueKeepsTheKeysWhileItValidates_data()
    {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("Space") << false;
        QTest::newRow("click") << true;
    }
    void continueKeepsTheKeysWhileItValidates()
    {
        QFETCH(bool, byMouse);
        SilentRemoteScreen fixture;
        QVERIFY2(fixture.open(), qPrintable(fixture.backend.standardError()));
        LLMChoiceModel& model = *fixture.model;
        Screen3LLMChoice& screen = *fixture.screen;
        QPushButton* primary = screen.primaryButton();
        AccessibilityEar ear;
        if (byMouse) {
            QTest::mouseClick(primary, Qt::LeftButton);
        } else {
            primary->setFocus(Qt::TabFocusReason);
            QTest::keyClick(primary, Qt::Key_Space);
        }
        QTRY_VERIFY_WITH_TIMEOUT(model.isValidatingURL(), 10000);
        QCOMPARE(QApplication::focusWidget(), primary);
        QCOMPARE(QAccessible::queryAccessibleInterface(primary)->text(QAccessible::Name), QStringLiteral("Validating\u2026"));
        QVERIFY(primary->property("kavoBusy").toBool());
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Focus))
            QCOMPARE(heard.object.data(), primary);
        QStringList told;
        for (const AccessibilityEar::Heard& heard : ear.announcements())
            told << heard.name;
        QCOMPARE(told, QStringList{QStringLiteral("Validating\u2026")});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(model.choice(), LLMChoice::remote);
        QVERIFY(model.isValidatingURL());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isValidatingURL(), 60000);
        QVERIFY(primary->isEnabled());
        QVERIFY(!primary->property("kavoBusy").toBool());
        // The server never answered: the keys go to the address, heard with the reason.
        QCOMPARE(QApplication::focusWidget(), screen.remoteField());
        QVERIFY(model.urlValidationError().startsWith(QStringLiteral("Could not confirm that server")));
    }

    // An address Continue could not take sends the keys from Continue to its field, which a screen
    // reader hears with the reason.
    void aRefusedAddressSendsTheKeysToItsField_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << "   " << 1 << "Please enter a backend URL, or choose another option.";
        QTest::newRow("not confirmed") << "127.0.0.1:9/v1" << 1 << "Could not confirm that server at /models.";
        QTest::newRow("save refused") << "127.0.0.1:9/v1" << 2 << "Could not save remote URL (HTTP 500";
    }
    void aRefusedAddressSendsTheKeysToItsField()
    {
        QFETCH(QString, address);
        QFETCH(int, presses);
        QFETCH(QString, reason);
        ScriptedHttpServer backend([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(500, "{}"); });
        StaticBackendEndpoint endpoint(backend.baseUrl(), "t");
        LLMChoiceModel model(&endpoint);
        Screen3LLMChoice screen(&model);
        screen.resize(800, 700);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        model.setChoice(LLMChoice::remote);
        model.setRemoteURL(address);
        for (int press = 0; press < presses; ++press) {
            screen.primaryButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(screen.primaryButton(), Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(!model.isValidatingURL() && !model.urlValidationError().isEmpty(), 30000);
        }
        QVERIFY2(model.urlValidationError().startsWith(reason), qPrintable(model.urlValidationError()));
        QCOMPARE(QApplication::focusWidget(), screen.remoteField());
        QCOMPARE(QAccessible::queryAccessibleInterface(screen.remoteField())->text(QAccessible::Description),
                 model.urlValidationError());
    }

    // A short window: the last card is below the fold until the focus lands on it, from the
    // Continue button under the scrolling part or by the arrow from the card above.
    void aFocusedCardIsScrolledIntoView_data()
    {
        QTest::addColumn<bool>("byArrow");
        QTest::newRow("shift-tab from continue") << false;
        QTest::newRow("down from the card above") << true;
    }

    void aFocusedCardIsScrolledIntoView()
    {
        QFETCH(bool, byArrow);
        StaticBackendEndpoint endpoint(unreachableLoopbackURL(), QStringLiteral("token"));
        LLMChoiceModel model(&endpoint);
        // Shift+Tab from Continue lands on the chosen card, the last one here; Down reaches it
        // from the one above.
        model.setChoice(byArrow ? LLMChoice::exo : LLMChoice::later);
        Screen3LLMChoice screen(&model);
        screen.resize(640, 360);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QWidget* later = screen.card(LLMChoice::later);
        auto* scroll = screen.findChild<QScrollArea*>();
        QVERIFY(scroll);
        const auto inView = [&] {
            const QRect shown(later->mapTo(scroll->viewport(), QPoint(0, 0)), later->size());
            return scroll->viewport()->rect().contains(shown);
        };
        if (byArrow) {
            screen.card(LLMChoice::exo)->setFocus(Qt::OtherFocusReason);
            scroll->verticalScrollBar()->setValue(0);
            QVERIFY(!inView());
            QTest::keyClick(screen.card(LLMChoice::exo), Qt::Key_Down);
        } else {
            screen.primaryButton()->setFocus(Qt::TabFocusReason);
            scroll->verticalScrollBar()->setValue(0);
            QVERIFY(!inView());
            QTest::keyClick(screen.primaryButton(), Qt::Key_Backtab, Qt::ShiftModifier);
        }
        QTRY_COMPARE(QApplication::focusWidget(), later);
        QTRY_VERIFY(inView());
    }

    void theCardsAreOneTabStop_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::newRow("mlx") << int(LLMChoice::mlx);
        QTest::newRow("remote") << int(LLMChoice::remote);
        QTest::newRow("exo") << int(LLMChoice::exo);
        QTest::newRow("later") << int(LLMChoice::later);
    }

    // The four ways to choose are one group of radio buttons: a Tab round the screen stops once
    // among them, on the chosen card, heard as a radio button that is checked.
    void theCardsAreOneTabStop()
    {
        QFETCH(int, chosen);
        ActiveLLMChoiceScreen shown{LLMChoice(chosen)};
        Screen3LLMChoice& screen = shown.screen;
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QWidget* primary = screen.primaryButton();
        primary->setFocus(Qt::TabFocusReason);
        QTest::keyClick(primary, Qt::Key_Tab);
        QStringList cardStops;
        for (const TabStop& stop : walkTabStops(primary, 40)) {
            if (stop.widget && stop.widget->objectName() == QLatin1String("LLMChoiceCard"))
                cardStops << stop.widget->accessibleName();
        }
        QCOMPARE(cardStops, QStringList{screen.card(LLMChoice(chosen))->accessibleName()});
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(screen.card(LLMChoice(chosen)));
        QCOMPARE(heard->role(), QAccessible::RadioButton);
        QVERIFY(heard->state().checked);
    }

    void arrowsMoveTheChoice_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("down") << int(LLMChoice::mlx) << int(Qt::Key_Down) << int(LLMChoice::remote);
        QTest::newRow("right") << int(LLMChoice::remote) << int(Qt::Key_Right) << int(LLMChoice::exo);
        QTest::newRow("up") << int(LLMChoice::later) << int(Qt::Key_Up) << int(LLMChoice::exo);
        QTest::newRow("left") << int(LLMChoice::exo) << int(Qt::Key_Left) << int(LLMChoice::remote);
        QTest::newRow("up at the top stays") << int(LLMChoice::mlx) << int(Qt::Key_Up) << int(LLMChoice::mlx);
        QTest::newRow("down at the bottom stays") << int(LLMChoice::later) << int(Qt::Key_Down) << int(LLMChoice::later);
    }

    // An arrow moves the choice and the focus together, as in a group of radio buttons, the new
    // choice heard checked and the one left heard unchecked.
    void arrowsMoveTheChoice()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        ActiveLLMChoiceScreen shown{LLMChoice(from)};
        Screen3LLMChoice& screen = shown.screen;
        const LLMChoiceModel& model = shown.model;
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        screen.card(LLMChoice(from))->setFocus(Qt::TabFocusReason);
        AccessibilityEar ear;
        QTest::keyClick(screen.card(LLMChoice(from)), Qt::Key(key));
        QTRY_COMPARE(int(model.choice()), to);
        QTRY_COMPARE(QApplication::focusWidget(), screen.card(LLMChoice(to)));
        QVERIFY(QAccessible::queryAccessibleInterface(screen.card(LLMChoice(to)))->state().checked);
        if (from == to)
            return;
        QVERIFY(!QAccessible::queryAccessibleInterface(screen.card(LLMChoice(from)))->state().checked);
        // Each card's change is told once, never first as the state it leaves.
        const auto checkedChanges = [&ear](QObject* card) {
            int count = 0;
            for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::StateChanged))
                count += heard.object == card && heard.changed.checked ? 1 : 0;
            return count;
        };
        QCOMPARE(checkedChanges(screen.card(LLMChoice(to))), 1);
        QCOMPARE(checkedChanges(screen.card(LLMChoice(from))), 1);
    }

    void anEmptyAddressAndAFailedSaveAreShown()
    {
        ScriptedHttpServer backend([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(500, "{\"message\":\"m\"}"); });
        StaticBackendEndpoint endpoint(backend.baseUrl(), "t");
        LLMChoiceModel model(&endpoint);
        Screen3LLMChoice screen(&model);
        model.setChoice(LLMChoice::remote);
        model.setRemoteURL("   ");
        model.pressPrimary();
        QTRY_COMPARE(model.urlValidationError(), QStringLiteral("Please enter a backend URL, or choose another option."));
        QVERIFY(!model.isValidatingURL());
        QVERIFY(backend.requests.isEmpty());

        model.setChoice(LLMChoice::later);
        model.pressPrimary();
        QTRY_COMPARE(screen.saveError()->text(), QStringLiteral("Could not save setup choice (HTTP 500)."));
        QVERIFY(!screen.remoteField()->isVisibleTo(&screen));
    }

    void localRuntimeInstallDownloadStopAndSave()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        callStandin(backend, "POST", "test/mlx/faults", {{"download_seconds", 30}});
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LLMChoiceModel model(&endpoint);
        model.setPollIntervalForTesting(std::chrono::milliseconds(100));
        Screen3LLMChoice screen(&model);
        QCOMPARE(model.primaryButtonTitle(), QStringLiteral("Install mlx-serve & Continue"));
        QSignalSpy leaving(&model, &LLMChoiceModel::continueRequested);
        model.pressPrimary();
        QTRY_VERIFY_WITH_TIMEOUT(model.mlxInstalled() && !model.isInstallingMlx(), 20000);
        QCOMPARE(leaving.count(), 0); // the first press only installs
        QVERIFY(!model.mlxRecommended().isEmpty());
        QVERIFY(model.mlxModels().isEmpty());
        QVERIFY(screen.downloadButton()->isVisibleTo(&screen));

        model.startMlxDownload();
        QCOMPARE(model.primaryButtonTitle(), QStringLiteral("Downloading model\u2026"));
        QVERIFY(model.isPrimaryButtonDisabled());
        QTRY_VERIFY_WITH_TIMEOUT(!model.mlxDownloadJobId().isEmpty() && !model.mlxDownloadBytesLabel().isEmpty(), 20000);
        QVERIFY(screen.stopButton()->isEnabled());
        QTest::mouseClick(screen.stopButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isDownloadingMlx(), 20000);
        QVERIFY(model.mlxDownloadError().isEmpty());

        callStandin(backend, "POST", "test/mlx/faults", {{"download_seconds", 0.5}});
        model.startMlxDownload();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isDownloadingMlx(), 20000);
        QVERIFY2(model.mlxDownloadError().isEmpty(), qPrintable(model.mlxDownloadError()));
        QCOMPARE(model.mlxModels().size(), 1);
        QCOMPARE(model.mlxSelectedModelPath(), model.mlxModels().first().path);
        QVERIFY(screen.defaultModelPicker()->isVisibleTo(&screen));
        QCOMPARE(model.primaryButtonTitle(), QStringLiteral("Continue"));

        model.pressPrimary();
        QVERIFY(leaving.wait(10000));
        const QJsonObject prefs = callStandin(backend, "GET", "preferences").second;
        QCOMPARE(prefs.value("inference_engine").toString(), QStringLiteral("mlx"));
        QCOMPARE(prefs.value("mlx_model").toString(), model.mlxSelectedModelPath());
        // The address this user's engine holds (a test host's is never the usual one).
        QVERIFY(prefs.value("local_engine_base_url").toString().startsWith(QLatin1String("http://127.0.0.1:")));
        QCOMPARE(prefs.value("backend_base_url").toString(), prefs.value("local_engine_base_url").toString());
        QVERIFY(prefs.value("backend_base_url").toString() != QLatin1String("http://127.0.0.1:8452/v1"));
        QCOMPARE(prefs.value("llm_setup_complete").toBool(), true);
        QCOMPARE(prefs.value("first_run_validation_required").toBool(true), false);
    }

    // A change of choice opens the chosen engine's section with a reveal from the top edge on the
    // choice animation and closes the one it left the same way; the Exo hint only fades.
    void engineSectionsOpenAndCloseAnimated_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("moves");
        QTest::newRow("standard") << "standard" << false << true;
        QTest::newRow("calm") << "calm" << false << false;
        QTest::newRow("reduce motion") << "vivid" << true << false;
    }

    void engineSectionsOpenAndCloseAnimated()
    {
        QFETCH(QString, preference);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, moves);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, preference);
        ReduceMotion::shared().setOverride(reduceMotion);
        StaticBackendEndpoint endpoint;
        LLMChoiceModel model(&endpoint);
        Screen3LLMChoice screen(&model);
        screen.resize(760, 900);
        screen.show();
        QCOMPARE(model.choice(), LLMChoice::mlx);
        QVERIFY(screen.mlxSection()->isVisible());
        QVERIFY(!screen.mlxSection()->graphicsEffect()); // the first showing is not animated
        QVERIFY(screen.remoteSection()->isHidden());
        QCOMPARE(screen.cardSelection(LLMChoice::mlx), 1.0); // the first highlight is not animated
        QCOMPARE(screen.cardSelection(LLMChoice::remote), 0.0);
        const MotionAnimation expected = moves ? MotionSpring::snappy() : MotionFade::instant();
        QCOMPARE(Screen3LLMChoice::choiceAnimation(), expected);

        model.setChoice(LLMChoice::remote);
        // The cards' highlights move with the same animation: one towards selected, one away.
        QVariantAnimation* highlighting = screen.cardHighlightAnimation(LLMChoice::remote);
        QVariantAnimation* fading = screen.cardHighlightAnimation(LLMChoice::mlx);
        QVERIFY(highlighting && fading);
        QCOMPARE(highlighting->state(), QAbstractAnimation::Running);
        QCOMPARE(highlighting->duration(), expected.durationMs());
        QCOMPARE(highlighting->easingCurve(), expected.easingCurve());
        QCOMPARE(fading->endValue().toDouble(), 0.0);
        QVERIFY(!screen.cardHighlightAnimation(LLMChoice::exo)
                || screen.cardHighlightAnimation(LLMChoice::exo)->state() == QAbstractAnimation::Stopped);
        highlighting->pause();
        highlighting->setCurrentTime(highlighting->duration() / 8);
        const double midway = screen.cardSelection(LLMChoice::remote);
        QVERIFY2(midway > 0 && midway < 1, qPrintable(QString::number(midway)));
        highlighting->resume();
        auto* opening = qobject_cast<StreamingReveal*>(screen.remoteSection()->graphicsEffect());
        auto* closing = qobject_cast<StreamingReveal*>(screen.mlxSection()->graphicsEffect());
        QVERIFY(opening && closing);
        QCOMPARE(opening->edge(), StreamingReveal::Edge::Top);
        QCOMPARE(opening->movesContent(), moves);
        QCOMPARE(opening->animation()->duration(), expected.durationMs());
        QCOMPARE(opening->animation()->easingCurve(), expected.easingCurve());
        QVERIFY(screen.remoteSection()->isVisible());
        QVERIFY(screen.mlxSection()->isVisible()); // still on its way out
        if (moves) {
            opening->animation()->pause();
            closing->animation()->pause();
            opening->animation()->setCurrentTime(opening->animation()->duration() / 8);
            closing->animation()->setCurrentTime(closing->animation()->duration() / 8);
            QVERIFY(opening->progress() > 0 && opening->progress() < 1);
            QVERIFY(opening->contentOffset().y() < 0);
            QVERIFY(screen.grab().save(shotPath("setup-engine-sections-midway")));
            opening->animation()->resume();
            closing->animation()->resume();
        }
        QTRY_VERIFY(screen.mlxSection()->isHidden());
        QTRY_COMPARE(opening->progress(), 1.0);
        QTRY_COMPARE(screen.cardSelection(LLMChoice::remote), 1.0);
        QTRY_COMPARE(screen.cardSelection(LLMChoice::mlx), 0.0);
        QVERIFY(screen.card(LLMChoice::remote)->property("selected").toBool());
        QVERIFY(!screen.card(LLMChoice::mlx)->property("selected").toBool());

        model.setChoice(LLMChoice::exo);
        QVERIFY(screen.exoHint()->isVisible());
        QTRY_VERIFY(screen.remoteSection()->isHidden());
        model.setChoice(LLMChoice::later);
        QTRY_VERIFY(screen.exoHint()->isHidden());
        ReduceMotion::shared().setOverride(std::nullopt);
    }

    void render_data() { addAppearanceRows(); }

    void render()
    {
        RowAppearance appearance;
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        callStandin(backend, "POST", "test/mlx/faults", {{"download_seconds", 60}});
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LLMChoiceModel model(&endpoint);
        model.setPollIntervalForTesting(std::chrono::milliseconds(100));
        FirstRunChrome chrome;
        auto* screen = new Screen3LLMChoice(&model);
        chrome.setContent(screen);
        chrome.resize(760, 860);
        chrome.show();
        QVERIFY(chrome.grab().save(shotPath("setup-engine-fresh-" + appearance.suffix())));
        model.pressPrimary();
        QTRY_VERIFY_WITH_TIMEOUT(model.mlxInstalled() && !model.isInstallingMlx(), 20000);
        model.startMlxDownload();
        QTRY_VERIFY_WITH_TIMEOUT(!model.mlxDownloadBytesLabel().isEmpty(), 20000);
        QVERIFY(chrome.grab().save(shotPath("setup-engine-download-" + appearance.suffix())));
        model.stopMlxDownload();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isDownloadingMlx(), 20000);
        model.setChoice(LLMChoice::remote);
        model.setRemoteURL("box:8000/v1");
        QTRY_COMPARE(screen->cardSelection(LLMChoice::remote), 1.0);
        QVERIFY(chrome.grab().save(shotPath("setup-engine-remote-" + appearance.suffix())));
    }
};

KAVO_TEST(TestLLMChoice)
#include "TestLLMChoice.moc"
