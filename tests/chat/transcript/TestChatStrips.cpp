#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/CouncilOfferCard.h"
#include "chat/approvals/SeverityRow.h"
#include "chat/composer/StudyAttachmentCompletion.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/StudyAttachmentTarget.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/ConnectionStripContent.h"
#include "chat/transcript/ConnectionStripRow.h"
#include "chat/transcript/LocalModelStalledBanner.h"
#include "chat/transcript/StatusStripFrame.h"
#include "chat/transcript/StudyKnowledgeToast.h"
#include "chat/transcript/TurnStatusStrips.h"
#include "design/EffectiveAppearance.h"
#include "design/ElidedLabel.h"
#include "design/ThemeLookup.h"
#include "design/ThemePackLoader.h"
#include "support/ChatFixtures.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_DECLARE_METATYPE(ConnectionStripInputs)
Q_DECLARE_METATYPE(std::optional<ConnectionStripContent>)

namespace {

class StripModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;
};

using Content = std::optional<ConnectionStripContent>;

ConnectionStripContent warn(const QString& text)
{
    return ConnectionStripContent::banner(text, TrustSeverity::warn);
}

ConnectionStripContent dismissable(ConnectionStripContent content)
{
    content.offersDismiss = true;
    return content;
}

ConnectionStripContent info(const QString& text)
{
    return ConnectionStripContent::banner(text, TrustSeverity::info);
}

} // namespace

class TestChatStrips : public QObject
{
    Q_OBJECT
private slots:

    void connectionContent_data()
    {
        QTest::addColumn<ConnectionStripInputs>("inputs");
        QTest::addColumn<Content>("expected");
        const ConnectionStripInputs idle;
        QTest::newRow("connected and idle") << idle << Content();

        ConnectionStripInputs in = idle;
        in.sendError = QStringLiteral("Send failed.");
        in.interruptedStripVisible = true;
        QTest::newRow("send error over interrupted strip") << in << Content(warn("Send failed."));

        in = idle;
        in.sendError = QString();
        in.interruptedStripVisible = true;
        in.connectionState = ConnectionState::disconnected();
        QTest::newRow("interrupted strip hides the row") << in << Content();

        in = idle;
        in.sendError = QString();
        in.voiceError = QStringLiteral("Mic busy");
        QTest::newRow("empty send error does not count") << in << Content(dismissable(warn("Mic busy")));

        in = idle;
        in.connectionState = ConnectionState::disconnected();
        ConnectionStripContent lost = warn(QStringLiteral("Having trouble staying connected \u2014 click Reconnect to try again"));
        lost.offersReconnect = true;
        QTest::newRow("disconnected offers reconnect") << in << Content(lost);

        in = idle;
        in.connectionState = ConnectionState::reconnecting(2);
        QTest::newRow("attempt 2 progress") << in << Content(ConnectionStripContent::progress(QStringLiteral("Reconnecting\u2026")));
        in.connectionState = ConnectionState::reconnecting(3);
        QTest::newRow("attempt 3 banner") << in << Content(warn(QStringLiteral("Reconnecting\u2026")));
        in.connectionState = ConnectionState::reconnecting(0);
        QTest::newRow("attempt 0 falls through") << in << Content();

        in = idle;
        in.sessionState = VoiceSessionState::error;
        QTest::newRow("session error without detail")
            << in << Content(dismissable(warn(QStringLiteral("Hands-free voice degraded \u2014 click the mic to retry"))));
        in.statusDetail = QStringLiteral("  Mic lost ");
        QTest::newRow("session degraded detail untrimmed") << in << Content(dismissable(warn(QStringLiteral("  Mic lost "))));

        in = idle;
        in.duplexState = QStringLiteral("error");
        QTest::newRow("duplex error")
            << in << Content(warn(QStringLiteral("Hands-free voice degraded \u2014 using standard chat audio")));

        in = idle;
        in.isSessionActive = true;
        in.partialTranscript = QStringLiteral("   ");
        in.duplexPartialTranscript = QStringLiteral("hello there");
        QTest::newRow("blank session partial uses the view model's")
            << in << Content(info(QStringLiteral("Heard: hello there")));
        in.partialTranscript = QStringLiteral("  open the file \n");
        QTest::newRow("session partial trimmed") << in << Content(info(QStringLiteral("Heard: open the file")));

        in = idle;
        in.isSessionActive = true;
        in.statusDetail = QStringLiteral(" \n ");
        QTest::newRow("active with blank detail")
            << in << Content(ConnectionStripContent::progress(QStringLiteral("Microphone live \u2014 hands-free voice")));
        in.statusDetail = QStringLiteral(" Listening ");
        QTest::newRow("active with detail") << in << Content(ConnectionStripContent::progress(QStringLiteral("Listening")));

        in = idle;
        in.duplexState = QStringLiteral("agent SPEAKING now");
        QTest::newRow("other duplex state capitalised") << in << Content(info(QStringLiteral("Voice: Agent Speaking Now")));
    }
    void connectionContent()
    {
        QFETCH(ConnectionStripInputs, inputs);
        QFETCH(Content, expected);
        QCOMPARE(connectionStripContent(inputs), expected);
    }

    void councilTexts()
    {
        StripModel model;
        ChatStripController controller(&model, nullptr, nullptr);
        model.threadActivity()->setCouncilSeatInProgress(QStringLiteral("  \n"));
        QCOMPARE(controller.councilRunningText(),
                 QStringLiteral("Council deliberation in progress \u2014 Athena \u2192 Themis \u2192 Prometheus."));
        model.threadActivity()->setCouncilSeatInProgress(QStringLiteral(" verifier "));
        QCOMPARE(controller.councilRunningText(), QStringLiteral("Council running \u2014 Themis (Verifier) in progress."));
        model.threadActivity()->setCouncilAwaitingSynthesis(true);
        QCOMPARE(controller.councilRunningText(), QStringLiteral("Council finishing \u2014 compiling the final answer."));

        QCOMPARE(controller.councilFailedLabel(), QStringLiteral("Council could not complete."));
        model.threadActivity()->setCouncilFailureSummary(QStringLiteral(" Seat timed out "));
        QCOMPARE(controller.councilFailedLabel(), QStringLiteral("Council could not complete. Seat timed out"));

        model.threadActivity()->setCouncilBatchID(QStringLiteral(" b-council "));
        model.threadActivity()->setCouncilFailed(true);
        model.threadActivity()->setCouncilFailureBatchID(QStringLiteral("  "));
        QCOMPARE(controller.councilBoardBatchID(), QStringLiteral("b-council"));
        model.threadActivity()->setCouncilFailureBatchID(QStringLiteral(" b-failed "));
        QCOMPARE(controller.councilBoardBatchID(), QStringLiteral("b-failed"));
        model.threadActivity()->setCouncilFailed(false);
        QCOMPARE(controller.councilBoardBatchID(), QStringLiteral("b-council"));
    }

    void kanbanTexts_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("blocked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("running") << 3 << 0 << "Kanban board running \u2014 Kavo is coordinating workers (3 open)."
                                 << "Kanban board running. Kavo is coordinating 3 open tasks.";
        QTest::newRow("blocked") << 0 << 2 << "Kanban board \u2014 2 blocked, 0 open. Open the board to inspect."
                                 << "Kanban board running. 2 blocked tasks and 0 open tasks.";
    }
    void kanbanTexts()
    {
        QFETCH(int, open);
        QFETCH(int, blocked);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(ChatStripController::kanbanStripText(open, blocked), text);
        QCOMPARE(ChatStripController::kanbanStripLabel(open, blocked), label);
    }

    void stripVisibility()
    {
        StripModel model;
        StaticBackendEndpoint backend;
        ChatStripController controller(&model, &backend, nullptr);
        TurnStatusStrips strips(&controller);
        strips.resize(640, 400);
        strips.show();
        // A strip is built the first time it is to show.
        QVERIFY(!strips.councilRunningStrip());
        QVERIFY(!strips.councilFailedStrip());
        QVERIFY(!strips.councilOfferCard());
        QVERIFY(!strips.kanbanStrip());
        QVERIFY(!strips.localModelBanner());
        QVERIFY(!strips.interruptedStrip());
        QVERIFY(!strips.studyToast());

        model.threadActivity()->setCouncilActive(true);
        model.threadActivity()->setCouncilFailed(true);
        QVERIFY(strips.councilRunningStrip()->isPresented());
        QVERIFY(!strips.councilFailedStrip());
        QVERIFY(strips.councilRunningBoardButton()->isHidden());
        model.threadActivity()->setCouncilActive(false);
        QVERIFY(strips.councilFailedStrip()->isPresented());
        QVERIFY(strips.councilFailedSummaryLabel()->isHidden());

        model.threadActivity()->setCoordinatorMode(true);
        QVERIFY(!strips.kanbanStrip());
        model.threadActivity()->setCoordinatorBlockedTasks(2);
        QVERIFY(strips.kanbanStrip()->isPresented());
        QCOMPARE(strips.kanbanLabel()->text(), QStringLiteral("Kanban board \u2014 2 blocked, 0 open. Open the board to inspect."));
        QCOMPARE(strips.kanbanStrip()->fillColor().rgb(), ThemeLookup::currentTheme().status.warn.rgb());
        QCOMPARE(strips.kanbanBoardButton()->toolTip(), QStringLiteral("Open the Kanban board filtered to this conversation"));
    }

    // The offer card, the local model banner and the study toast follow their own inputs once
    // built; the strips build each, in its place, the first time it is due.
    void selfDrivenStripsAreBuiltWhenDue()
    {
        StripModel model;
        AppState app;
        ChatStripController controller(&model, nullptr, &app);
        TurnStatusStrips strips(&controller);
        strips.show();
        QVERIFY(!strips.councilOfferCard());
        QVERIFY(!strips.localModelBanner());
        QVERIFY(!strips.studyToast());

        controller.handleStudyCompletion(StudyAttachmentCompletion{QStringLiteral("Filed notes.md in Research."), std::nullopt,
                                                                   QStringLiteral("Research")},
                                         StudyAttachmentTarget{QStringLiteral("att_9"), QStringLiteral("notes.md"), QStringLiteral("t1")});
        QVERIFY(strips.studyToast());
        QVERIFY(strips.studyToast()->isPresented());
        app.setMlxServerStalled(true);
        QVERIFY(strips.localModelBanner());
        QVERIFY(strips.localModelBanner()->isPresented());
        model.threadActivity()->setCouncilPendingOfferID(QStringLiteral("offer-1"));
        QVERIFY(strips.councilOfferCard());
        QVERIFY(strips.councilOfferCard()->isPresented());

        QLayout* stack = strips.layout();
        QVERIFY(stack->indexOf(strips.councilOfferCard()) < stack->indexOf(strips.localModelBanner()));
        QVERIFY(stack->indexOf(strips.localModelBanner()) < stack->indexOf(strips.studyToast()));
    }

    void interruptedStrip()
    {
        StripModel model;
        StaticBackendEndpoint backend;
        ChatStripController controller(&model, &backend, nullptr);
        TurnStatusStrips strips(&controller);
        strips.show();
        AccessibilityEar ear;
        model.setInterruptedStripVisible(true);
        QVERIFY(strips.interruptedStrip()->isPresented());
        // It is heard once as it comes, not at every change while it stays.
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("This reply was interrupted."));
        // Empty transcript: no Retry; the backend not ready waits whatever the transcript holds.
        QVERIFY(strips.retryButton()->isHidden());
        QCOMPARE(strips.interruptedHintLabel()->text(), QStringLiteral("Waiting for assistant\u2026"));
        backend.setReady(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        QCOMPARE(strips.interruptedHintLabel()->text(), QStringLiteral("You can dismiss this notice."));
        QCOMPARE(strips.interruptedStrip()->accessibleName(), QStringLiteral("This reply was interrupted."));

        model.setMessages({userMessage(QStringLiteral("hi"))});
        QVERIFY(!strips.retryButton()->isHidden());
        QVERIFY(strips.retryButton()->isEnabled());
        QCOMPARE(strips.interruptedHintLabel()->text(), QStringLiteral("You can try again."));
        QCOMPARE(strips.retryButton()->accessibleName(), QStringLiteral("Retry interrupted reply"));
        QVERIFY(strips.retryButton()->focusPolicy() & Qt::TabFocus);
        QVERIFY(strips.dismissButton()->focusPolicy() & Qt::TabFocus);
        model.setSendButtonState(QStringLiteral("stop"));
        QVERIFY(!strips.retryButton()->isEnabled());
        model.setSendButtonState(QStringLiteral("send"));
        controller.setSendInFlight(true);
        QVERIFY(!strips.retryButton()->isEnabled());

        // The interrupted strip hides the connection row unless a send error is to be shown.
        model.setConnectionState(ConnectionState::disconnected());
        QVERIFY(!strips.connectionRow() || !strips.connectionRow()->content());
        model.setSendError(QStringLiteral("Could not send."));
        QCOMPARE(strips.connectionRow()->severityRow()->text(), QStringLiteral("Could not send."));

        // Dismiss: nothing without a current thread; then the strip leaves.
        strips.dismissButton()->click();
        QVERIFY(model.interruptedStripVisible());
        model.setCurrentThreadID(QStringLiteral("t1"));
        strips.dismissButton()->click();
        QVERIFY(!model.interruptedStripVisible());
        QVERIFY(!strips.interruptedStrip()->isPresented());
        QCOMPARE(ear.announcements().size(), 1);
        model.setInterruptedStripVisible(true);
        QCOMPARE(ear.announcements().size(), 2);
        QCOMPARE(ear.announcements().last().name, QStringLiteral("This reply was interrupted. You can try again."));
    }

    // A narrow chat: the strip's one-line title ends in an ellipsis instead of wrapping into one
    // line's height, where it was cut at both edges.
    void narrowStripTitleStaysOneWholeLine()
    {
        StripModel model;
        StaticBackendEndpoint backend;
        backend.setReady(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        ChatStripController controller(&model, &backend, nullptr);
        TurnStatusStrips strips(&controller);
        strips.resize(300, 200);
        strips.show();
        model.setMessages({userMessage(QStringLiteral("hi"))});
        model.setInterruptedStripVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(&strips));
        QTRY_VERIFY(strips.interruptedStrip()->isPresented());
        QLabel* title = nullptr;
        for (QLabel* label : strips.interruptedStrip()->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("This reply was interrupted."))
                title = label;
        }
        QVERIFY(title);
        const int needed = title->wordWrap() ? title->heightForWidth(title->width()) : title->sizeHint().height();
        QVERIFY2(needed <= title->height(), qPrintable(QStringLiteral("needs %1 px, has %2").arg(needed).arg(title->height())));
        auto* elided = qobject_cast<ElidedLabel*>(title);
        QVERIFY(elided);
        QVERIFY(elided->shownText().endsWith(QChar(0x2026)));
    }

    // A narrow chat column: a strip's wrapped hint is as tall as its lines, up to its two.
    void narrowStripHintShowsItsLines()
    {
        StripModel model;
        StaticBackendEndpoint backend;
        backend.setReady(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        ChatStripController controller(&model, &backend, nullptr);
        // As the chat view holds them: the strips over a transcript that takes the rest.
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* strips = new TurnStatusStrips(&controller, &host);
        column->addWidget(strips);
        auto* transcript = new QWidget(&host);
        transcript->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(transcript, 1);
        host.resize(300, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // With Retry and Dismiss beside it, the hint wraps at this width.
        model.setMessages({userMessage(QStringLiteral("hi"))});
        model.setInterruptedStripVisible(true);
        StatusStripFrame* strip = strips->interruptedStrip();
        QLabel* label = strips->interruptedHintLabel();
        QTRY_VERIFY(strip->isPresented());
        QCOMPARE(label->text(), QStringLiteral("You can try again."));
        QTRY_VERIFY(label->isVisible() && label->width() > 0);
        // Unless the hint wraps the case proves nothing; a strip built while the chat shows is
        // laid out in the next turn.
        const int lineHeight = QFontMetrics(label->font()).lineSpacing();
        const auto neededHeight = [label] { return std::min(label->heightForWidth(label->width()), label->maximumHeight()); };
        QTRY_VERIFY2(neededHeight() >= 2 * lineHeight, qPrintable(QStringLiteral("one line at %1 px").arg(label->width())));
        const int needed = neededHeight();
        QTRY_VERIFY2(label->height() >= needed,
                     qPrintable(QStringLiteral("needs %1 px, has %2").arg(needed).arg(label->height())));
        const QRect inStrip(label->mapTo(strip, QPoint()), label->size());
        QVERIFY(strip->rect().contains(inStrip));
    }

    void disconnectedRowReconnects()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Response{200, "{}", {}, -1}; });
        StaticBackendEndpoint backend(server.baseUrl(), QStringLiteral("tok"));
        backend.setReady(server.baseUrl(), QStringLiteral("tok"));
        StripModel model;
        model.setBackend(&backend);
        model.setCurrentThreadID(QStringLiteral("t1"));
        ChatStripController controller(&model, &backend, nullptr);
        controller.setThreadID(QStringLiteral("t1"));
        ConnectionStripRow row;
        const auto update = [&] { row.setContent(controller.connectionStripContent()); };
        connect(&model, &ChatViewModel::connectionStateChanged, &row, update);
        connect(&row, &ConnectionStripRow::reconnectRequested, &controller, &ChatStripController::reconnect);
        row.show();
        model.setConnectionState(ConnectionState::disconnected());
        QVERIFY(row.isPresented());
        QVERIFY(!row.reconnectButton()->isHidden());
        QVERIFY(!row.severityRow()->text().contains(QStringLiteral("retrying in the background")));
        row.reconnectButton()->click();
        // The stream is started again: the row turns to connecting, which shows nothing.
        QCOMPARE(model.connectionState(), ConnectionState::reconnecting(0));
        QVERIFY(!row.isPresented());
        model.disconnect();
    }

    // A failed microphone is told until the user dismisses it or leaves the conversation; a
    // running session's line offers no dismissal.
    void voiceFailureIsDismissedOrLeftBehind_data()
    {
        QTest::addColumn<bool>("byConversationSwitch");
        QTest::addColumn<bool>("asViewError");
        QTest::newRow("session failure, Dismiss") << false << false;
        QTest::newRow("session failure, other conversation") << true << false;
        QTest::newRow("view's voice error, Dismiss") << false << true;
        QTest::newRow("view's voice error, other conversation") << true << true;
    }
    void voiceFailureIsDismissedOrLeftBehind()
    {
        QFETCH(bool, byConversationSwitch);
        QFETCH(bool, asViewError);
        const QString failure = QStringLiteral("Microphone engine failed to start: No audio input device is available");
        StripModel model;
        StaticBackendEndpoint backend;
        ChatStripController controller(&model, &backend, nullptr);
        controller.setThreadID(QStringLiteral("t1"));
        int settled = 0;
        // As the hands-free session does: its stop leaves it idle with no detail.
        controller.settleVoiceSession = [&] {
            ++settled;
            controller.setVoiceSession(VoiceSessionState::idle, QString(), false, QString());
        };
        TurnStatusStrips strips(&controller);
        strips.resize(640, 400);
        strips.show();
        if (asViewError)
            controller.setVoiceError(failure);
        else
            controller.setVoiceSession(VoiceSessionState::error, failure, false, QString());
        ConnectionStripRow* row = strips.connectionRow();
        QVERIFY(row && row->isPresented());
        QCOMPARE(row->severityRow()->text(), failure);
        QVERIFY(!row->dismissButton()->isHidden());
        QCOMPARE(row->dismissButton()->focusPolicy(), Qt::TabFocus);

        if (byConversationSwitch)
            controller.setThreadID(QStringLiteral("t2"));
        else
            row->dismissButton()->click();
        QVERIFY(!row->isPresented());
        QCOMPARE(settled, asViewError ? 0 : 1);
        QVERIFY(controller.voiceError().isEmpty());

        controller.setVoiceSession(VoiceSessionState::listening, QStringLiteral("Listening"), true, QString());
        QVERIFY(row->isPresented());
        QVERIFY(row->dismissButton()->isHidden());
        controller.dismissVoiceFailure();
        QCOMPARE(settled, asViewError ? 0 : 1);
    }

    void stopCouncil()
    {
        QList<QByteArray> targets;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            targets << request.target;
            if (request.target.startsWith("/council/stop"))
                return ScriptedHttpServer::json(200, "{\"ok\":true}");
            return ScriptedHttpServer::json(200, "{\"council_active\":false}");
        });
        StaticBackendEndpoint backend;
        StripModel model;
        model.setBackend(&backend);
        model.setCurrentThreadID(QStringLiteral("t1"));
        model.threadActivity()->setCouncilActive(true);
        ChatStripController controller(&model, &backend, nullptr);
        controller.setThreadID(QStringLiteral(" t1 "));

        // No base URL: the error is shown and the flag is not raised.
        controller.stopCouncil();
        QCOMPARE(model.sendError(), std::optional<QString>(QStringLiteral("Backend unavailable.")));
        QVERIFY(!controller.councilActionInFlight());

        backend.setReady(server.baseUrl(), QStringLiteral("tok"));
        controller.stopCouncil();
        QVERIFY(controller.councilActionInFlight());
        QTRY_VERIFY(!controller.councilActionInFlight());
        QCOMPARE(model.sendError(), std::optional<QString>());
        QVERIFY(!model.threadActivity()->councilActive());
        QCOMPARE(targets.value(0), QByteArray("/council/stop"));
        QVERIFY(targets.value(1).startsWith("/chat/thread_state"));

        // An unreachable backend leaves the fallback text and re-enables Stop.
        server.setHandler([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(500, ""); });
        backend.setReady(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("tok"));
        controller.stopCouncil();
        QTRY_VERIFY(!controller.councilActionInFlight());
        QCOMPARE(model.sendError(), std::optional<QString>(QStringLiteral("Could not stop council.")));
    }

    void openKanbanBoard()
    {
        StripModel model;
        AppState app;
        QList<QPair<QString, std::optional<QString>>> opened;
        app.commands()->onOpenKanbanForConversation = [&](const QString& id, const std::optional<QString>& batch) { opened.append({id, batch}); };
        ChatStripController controller(&model, nullptr, &app);
        TurnStatusStrips strips(&controller);
        model.threadActivity()->setCoordinatorMode(true);
        model.threadActivity()->setCoordinatorOpenTasks(1);
        model.threadActivity()->setCoordinatorBatchID(QStringLiteral(" kb-1 "));
        controller.setThreadID(QStringLiteral("  "));
        strips.kanbanBoardButton()->click();
        QVERIFY(opened.isEmpty());
        controller.setThreadID(QStringLiteral(" t9 "));
        strips.kanbanBoardButton()->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].first, QStringLiteral("t9"));
        QCOMPARE(opened[0].second, std::optional<QString>(QStringLiteral(" kb-1 ")));
        model.threadActivity()->setCouncilFailed(true);
        model.threadActivity()->setCouncilBatchID(QStringLiteral("cb"));
        strips.councilFailedBoardButton()->click();
        QCOMPARE(opened.last().second, std::optional<QString>(QStringLiteral("cb")));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance theme;
        const KavoAppearance look = theme.look();
        const QString suffix = theme.suffix();

        StripModel model;
        StaticBackendEndpoint backend;
        backend.setReady(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        AppState app;
        ChatStripController controller(&model, &backend, &app);
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, KavoSystemColors::windowBackground(look));
        host.setPalette(palette);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* strips = new TurnStatusStrips(&controller, &host);
        column->addWidget(strips);
        column->addStretch(1);
        host.resize(640, 420);
        host.show();

        model.setMessages({userMessage(QStringLiteral("hello"))});
        model.threadActivity()->setCouncilActive(true);
        model.threadActivity()->setCouncilSeatInProgress(QStringLiteral("research"));
        model.threadActivity()->setCouncilBatchID(QStringLiteral("b1"));
        model.threadActivity()->setCoordinatorMode(true);
        model.threadActivity()->setCoordinatorOpenTasks(3);
        model.threadActivity()->setCoordinatorBlockedTasks(1);
        model.setConnectionState(ConnectionState::reconnecting(3));
        model.setInterruptedStripVisible(true);
        model.setSendError(QStringLiteral("Could not reach the backend."));
        waitForStripFade();
        QVERIFY(host.grab().save(QStringLiteral("/tmp/strips-turn-%1.png").arg(suffix)));

        // Geometry: strips stack in order, full width, 12 points of side padding.
        const int running = strips->councilRunningStrip()->geometry().top();
        const int kanban = strips->kanbanStrip()->geometry().top();
        const int connection = strips->connectionRow()->geometry().top();
        const int interrupted = strips->interruptedStrip()->geometry().top();
        QVERIFY(running < kanban && kanban < connection && connection < interrupted);
        QCOMPARE(strips->kanbanStrip()->width(), host.width());
        QCOMPARE(strips->councilRunningLabel()->mapTo(strips->councilRunningStrip(), QPoint()).x() > 12, true);
        QCOMPARE(strips->councilRunningLabel()->text(), QStringLiteral("Council running \u2014 Athena (Researcher) in progress."));

        model.threadActivity()->setCouncilActive(false);
        model.threadActivity()->setCouncilFailed(true);
        model.threadActivity()->setCouncilFailureSummary(QStringLiteral("The verifier seat timed out."));
        model.setSendError(std::nullopt);
        model.setInterruptedStripVisible(false);
        model.setConnectionState(ConnectionState::reconnecting(1));
        waitForStripFade();
        QVERIFY(host.grab().save(QStringLiteral("/tmp/strips-failed-%1.png").arg(suffix)));
        QVERIFY(strips->connectionRow()->progressLabel()->isVisible());
        QCOMPARE(strips->connectionRow()->progressLabel()->text(), QStringLiteral("Reconnecting\u2026"));
    }
};

KAVO_TEST(TestChatStrips)
#include "TestChatStrips.moc"
