#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "platform/AppClock.h"
#include "platform/Notifications.h"
#include "platform/PrivateTemp.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelComposerTextView.h"
#include "support/AllowShellCommands.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// One request to the stand-in; the reply's JSON (an object or array) or nothing.
std::optional<QJsonValue> quickLiveJSON(BackendEndpoint* endpoint, const QString& method, const QString& path,
                                        const std::optional<QJsonObject>& body = std::nullopt,
                                        const QMap<QString, QString>& queryItems = {})
{
    auto call = [&](CancelToken token) -> QCoro::Task<std::optional<QJsonValue>> {
        QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
        BackendEndpointRef target = endpoint;
        const QMap<QString, QString> query = queryItems;
        const QByteArray verb = method.toLatin1();
        const std::chrono::milliseconds timeout(10000);
        const BackendReply reply = co_await token.task(requestBackendData(token, target, session, path, verb, query, body, timeout));
        std::optional<QJsonValue> json;
        if (reply.isSuccess())
            json = reply.json();
        co_return json;
    };
    const std::optional<std::optional<QJsonValue>> reply = awaitTask<std::optional<QJsonValue>>(call, 15000);
    return reply ? *reply : std::nullopt;
}

CompactQuickViewModel::Timing quickLiveTiming()
{
    CompactQuickViewModel::Timing timing;
    timing.rotationPeriod = std::chrono::milliseconds(100);
    timing.streamRetry = std::chrono::milliseconds(100);
    timing.streamRefusedRetry = std::chrono::milliseconds(100);
    timing.noticeLifetime = std::chrono::milliseconds(200);
    timing.filingRetryStep = std::chrono::milliseconds(20);
    return timing;
}

bool quickHasAgentReply(const CompactQuickViewModel& model)
{
    for (const QuickPanelMessage& message : model.messages()) {
        if (!message.isUser && !message.text.trimmed().isEmpty() && !message.isToolRow())
            return true;
    }
    return false;
}

} // namespace

class TestQuickPanelLive : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    std::unique_ptr<CompactPanelFocusTrigger> m_trigger;
    // Capture notices stay until a test steps this clock past their lifetime.
    std::unique_ptr<ManualClock> m_noticeClock;
    std::unique_ptr<CompactQuickViewModel> m_model;
    double m_now = 1'800'000'000;

    void openPanel()
    {
        m_model->appear();
        QVERIFY(LiveChat::waitForStreamReader(m_endpoint.get(), m_model->currentQuickThreadID()));
    }

private slots:
    void init()
    {
        // As at every launch: each test begins a new quick thread.
        UserDefaults::standard().remove(CompactQuickViewModel::threadIDKey);
        UserDefaults::standard().remove(CompactQuickViewModel::lastContactKey);
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
        m_trigger = std::make_unique<CompactPanelFocusTrigger>();
        m_noticeClock = std::make_unique<ManualClock>();
        m_model = std::make_unique<CompactQuickViewModel>(m_endpoint.get(), nullptr, m_trigger.get());
        m_model->setTiming(quickLiveTiming());
        m_model->setTimerClock(*m_noticeClock);
        m_now = 1'800'000'000;
        m_model->setClock([this] { return m_now; });
    }

    void cleanup()
    {
        m_model.reset();
        m_noticeClock.reset();
        m_trigger.reset();
        m_endpoint.reset();
        m_backend.reset();
    }

    void sendClearsComposerOnlyWhenConfirmedAndFilesTheThread()
    {
        int reloads = 0;
        QObject observerScope;
        Notifications::addObserver(KavoNotification::conversationsShouldReload, &observerScope,
                                   [&reloads](const Notification&) { ++reloads; });
        openPanel();
        const QString thread = m_model->currentQuickThreadID();
        QCOMPARE(thread.size(), 36);
        m_model->setText(QStringLiteral("  Hello from the quick panel \n"));
        m_model->send();
        QVERIFY(m_model->isSending());
        QCOMPARE(m_model->text(), QStringLiteral("  Hello from the quick panel \n")); // kept until confirmed
        QTRY_VERIFY_WITH_TIMEOUT(m_model->text().isEmpty(), 10000);
        QVERIFY(!m_model->isSending());
        QCOMPARE(m_model->messages().first().text, QStringLiteral("Hello from the quick panel"));
        QVERIFY(m_model->messages().first().isUser);
        QTRY_VERIFY_WITH_TIMEOUT(quickHasAgentReply(*m_model), 15000);

        // The used thread is filed into the "Quick Panel" folder, found or created once.
        QTRY_COMPARE_WITH_TIMEOUT(m_model->lastOrganizedQuickThreadID(), thread, 10000);
        const QString folderID = UserDefaults::standard().stringValue(CompactQuickViewModel::folderIDKey);
        QVERIFY(!folderID.isEmpty());
        const std::optional<QJsonValue> folders = quickLiveJSON(m_endpoint.get(), QStringLiteral("GET"), QStringLiteral("conversations/folders"));
        QVERIFY(folders && folders->isArray());
        int quickFolders = 0;
        for (const QJsonValue& folder : folders->toArray())
            quickFolders += folder.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Quick Panel") ? 1 : 0;
        QCOMPARE(quickFolders, 1);
        const std::optional<QJsonValue> conversations = quickLiveJSON(m_endpoint.get(), QStringLiteral("GET"), QStringLiteral("conversations"));
        bool filed = false;
        for (const QJsonValue& row : conversations->toArray()) {
            const QJsonObject object = row.toObject();
            filed = filed || (object.value(QStringLiteral("thread_id")).toString() == thread
                              && object.value(QStringLiteral("folder_id")).toString() == folderID);
        }
        QVERIFY(filed);
        QVERIFY(reloads >= 2); // the folder was created, then the thread filed

        // The history of the thread reads back the same conversation.
        m_model->panelShown();
        QTRY_VERIFY_WITH_TIMEOUT(m_model->messages().size() >= 2 && m_model->messages().first().isUser, 10000);
    }

    // The panel's conversation erased from the list's Trash: a send keeps its text and says so,
    // and the next one goes to a new conversation, the erased one staying erased.
    void aSendToAnErasedQuickThreadKeepsItsTextForANewOne_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("text") << false;
        QTest::newRow("text and a file") << true;
    }
    void aSendToAnErasedQuickThreadKeepsItsTextForANewOne()
    {
        QFETCH(bool, withFile);
        openPanel();
        const QString erased = m_model->currentQuickThreadID();
        QVERIFY(quickLiveJSON(m_endpoint.get(), QStringLiteral("POST"), QStringLiteral("conversations/ensure"),
                              QJsonObject{{"thread_id", erased}}));
        QVERIFY(quickLiveJSON(m_endpoint.get(), QStringLiteral("POST"), QStringLiteral("conversations/") + erased + QStringLiteral("/trash")));
        QVERIFY(quickLiveJSON(m_endpoint.get(), QStringLiteral("DELETE"), QStringLiteral("conversations/trash")));
        QList<QUrl> files;
        if (withFile) {
            const QString path = QDir::temp().filePath(QStringLiteral("milk.txt"));
            QVERIFY(!writeTestFile(path, QByteArray("two litres")).isEmpty());
            files << QUrl::fromLocalFile(path);
            m_model->appendAttachments(files);
        }
        m_model->setText(QStringLiteral("Remember the milk"));
        m_model->send();
        QTRY_COMPARE_WITH_TIMEOUT(m_model->connectionStatus(),
                                  QStringLiteral("This conversation was erased. Send again to start a new one."), 10000);
        QVERIFY(!m_model->isSending());
        QCOMPARE(m_model->text(), QStringLiteral("Remember the milk"));
        QCOMPARE(m_model->attachmentURLs(), files);

        m_model->send();
        const QString fresh = m_model->currentQuickThreadID();
        QVERIFY(fresh != erased);
        // A failure says whether the send still waits for its confirmation or ended otherwise.
        QTRY_VERIFY2_WITH_TIMEOUT(m_model->text().isEmpty() && m_model->attachmentURLs().isEmpty(),
                                  qPrintable(QStringLiteral("sending: %1, status: \"%2\", messages: %3")
                                                 .arg(m_model->isSending())
                                                 .arg(m_model->connectionStatus())
                                                 .arg(m_model->messages().size())),
                                  15000);
        QVERIFY(m_model->connectionStatus().isEmpty());
        const std::optional<QJsonValue> history = quickLiveJSON(m_endpoint.get(), QStringLiteral("GET"), QStringLiteral("chat/messages"),
                                                                std::nullopt, {{QStringLiteral("thread_id"), fresh}});
        QVERIFY(history && !history->toArray().isEmpty());
        QCOMPARE(history->toArray().first().toObject().value(QStringLiteral("content")).toString(), QStringLiteral("Remember the milk"));
        const std::optional<QJsonValue> old = quickLiveJSON(m_endpoint.get(), QStringLiteral("GET"), QStringLiteral("chat/messages"),
                                                            std::nullopt, {{QStringLiteral("thread_id"), erased}});
        QVERIFY(old && old->toArray().isEmpty());
    }

    void multipartWithAwkwardFileName()
    {
        openPanel();
        const QString path = QDir::temp().filePath(QStringLiteral("report \"Q3\"; final\r\n.txt"));
        QVERIFY(!writeTestFile(path, QByteArray("quarterly numbers")).isEmpty());
        const QUrl file = QUrl::fromLocalFile(path);
        m_model->appendAttachments({file});
        m_model->setText(QStringLiteral("please read this"));
        m_model->send();
        QTRY_VERIFY_WITH_TIMEOUT(m_model->attachmentURLs().isEmpty() && m_model->text().isEmpty(), 15000);
        const QuickPanelMessage& sent = m_model->messages().first();
        QVERIFY(sent.isUser);
        QCOMPARE(sent.fileAttachments.size(), 1);
        QCOMPARE(sent.fileAttachments.first().filename, QStringLiteral("report \"Q3\"; final.txt"));
        QVERIFY(QFile::exists(path)); // a user's own file is never deleted
        QFile::remove(path);

        // An unreadable file stops the send before anything goes out; the composer stays.
        const QUrl missing = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("gone.txt")));
        m_model->appendAttachments({missing});
        m_model->setText(QStringLiteral("again"));
        m_model->send();
        QTRY_COMPARE_WITH_TIMEOUT(m_model->connectionStatus(), QStringLiteral("Could not read gone.txt."), 5000);
        QCOMPARE(m_model->attachmentURLs(), QList<QUrl>{missing});
        QCOMPARE(m_model->text(), QStringLiteral("again"));
        QVERIFY(!m_model->isSending());
    }

    void slashCommands()
    {
        openPanel();
        const QString first = m_model->currentQuickThreadID();
        m_model->setText(QStringLiteral("/HELP me"));
        m_model->send();
        QTRY_VERIFY(!m_model->messages().isEmpty());
        QVERIFY(m_model->messages().first().text.startsWith(QStringLiteral("**Commands**")));
        QCOMPARE(m_model->text(), QString());
        QTRY_VERIFY(!m_model->isSending());

        m_model->setText(QStringLiteral("/new"));
        m_model->send();
        QTRY_VERIFY_WITH_TIMEOUT(m_model->currentQuickThreadID() != first && !m_model->isSending(), 10000);
        QVERIFY(m_model->messages().isEmpty());
        QCOMPARE(m_model->text(), QString());
        // The stream follows the new thread.
        QVERIFY(LiveChat::waitForStreamReader(m_endpoint.get(), m_model->currentQuickThreadID()));
    }

    // Words typed while "/new" files the old thread away: never cleared unsent. Return pressed
    // meanwhile sends them to the new thread once it is there; without Return they stay.
    void wordsTypedWhileACommandRunsAreKept_data()
    {
        QTest::addColumn<bool>("returnPressed");
        QTest::newRow("Return pressed meanwhile") << true;
        QTest::newRow("only typed") << false;
    }
    void wordsTypedWhileACommandRunsAreKept()
    {
        QFETCH(bool, returnPressed);
        openPanel();
        const QString first = m_model->currentQuickThreadID();
        m_model->setText(QStringLiteral("/new"));
        m_model->send();
        QVERIFY(m_model->isSending());
        const QString typed = QStringLiteral("Dritter Faden: erste Nachricht");
        m_model->setText(QStringLiteral("/new") + typed);
        if (returnPressed) {
            m_model->send();
            QCOMPARE(m_model->text(), QStringLiteral("/new") + typed);
            QCOMPARE(m_model->connectionStatus(), QStringLiteral("Your message is kept and goes out when this one is done."));
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_model->currentQuickThreadID() != first, 10000);
        const QString fresh = m_model->currentQuickThreadID();
        if (!returnPressed) {
            QTRY_VERIFY_WITH_TIMEOUT(!m_model->isSending(), 10000);
            QCOMPARE(m_model->text(), typed);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_model->text().isEmpty() && !m_model->isSending(), 15000);
        QVERIFY(m_model->connectionStatus().isEmpty());
        const std::optional<QJsonValue> history = quickLiveJSON(m_endpoint.get(), QStringLiteral("GET"), QStringLiteral("chat/messages"),
                                                                std::nullopt, {{QStringLiteral("thread_id"), fresh}});
        QVERIFY(history && !history->toArray().isEmpty());
        QCOMPARE(history->toArray().first().toObject().value(QStringLiteral("content")).toString(), typed);
    }

    // Words added to a message while its send waits for the thread's confirmation stay once it
    // comes: only the sent text leaves the field.
    void wordsTypedWhileASendRunsAreKept()
    {
        openPanel();
        m_model->setText(QStringLiteral("First question"));
        m_model->send();
        QVERIFY(m_model->isSending());
        // Return again over the same text: nothing more to send, nothing said.
        m_model->send();
        QVERIFY(m_model->connectionStatus().isEmpty());
        m_model->setText(QStringLiteral("First question and a second "));
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isSending(), 10000);
        QCOMPARE(m_model->text(), QStringLiteral("and a second "));
    }

    void captureWithAttachmentsAndRollback()
    {
        openPanel();
        QTRY_VERIFY(!m_model->isSending());
        const QString dir = QDir::temp().filePath(QStringLiteral("quick-capture"));
        QDir().mkpath(dir);
        const QUrl a = writeTestFile(dir + QStringLiteral("/a.txt"), "alpha");
        const QUrl b = writeTestFile(dir + QStringLiteral("/b.txt"), "beta");
        int vaultReloads = 0;
        QObject observerScope;
        Notifications::addObserver(QStringLiteral("kavo.vaultWorkspaceShouldReload"), &observerScope,
                                   [&vaultReloads](const Notification&) { ++vaultReloads; });

        m_model->appendAttachments({a, b});
        m_model->setText(QStringLiteral("/capture ideas for #q3"));
        m_model->send();
        QTRY_COMPARE_WITH_TIMEOUT(m_model->captureNotice(), QStringLiteral("Saved to Inbox"), 15000);
        QVERIFY(m_model->attachmentURLs().isEmpty());
        QCOMPARE(m_model->text(), QString());
        QVERIFY(!m_model->lastCaptureID().isEmpty());
        const std::optional<QJsonValue> captures =
            quickLiveJSON(m_endpoint.get(), QStringLiteral("GET"), QStringLiteral("captures"), std::nullopt,
                          {{QStringLiteral("thread_id"), m_model->currentQuickThreadID()}});
        QVERIFY(captures);
        const QJsonObject stored = captures->toObject().value(QStringLiteral("captures")).toArray().first().toObject();
        QCOMPARE(stored.value(QStringLiteral("text")).toString(), QStringLiteral("ideas for"));
        QCOMPARE(stored.value(QStringLiteral("tags")).toArray(), QJsonArray{QStringLiteral("q3")});
        QCOMPARE(stored.value(QStringLiteral("source")).toString(), QStringLiteral("quick_panel"));
        QCOMPARE(stored.value(QStringLiteral("attachments")).toArray().size(), 2);
        QCOMPARE(stored.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("attachment_count")).toString(), QStringLiteral("2"));
        QCOMPARE(vaultReloads, 1);
        m_noticeClock->advance(199);
        QCOMPARE(m_model->captureNotice(), QStringLiteral("Saved to Inbox"));
        m_noticeClock->advance(1);
        QCOMPARE(m_model->captureNotice(), QString()); // the notice clears itself

        // One of two files cannot be read: the uploaded one is deleted again and nothing is captured.
        const QUrl gone = QUrl::fromLocalFile(dir + QStringLiteral("/gone.txt"));
        m_model->appendAttachments({a, gone});
        m_model->capture();
        QTRY_COMPARE_WITH_TIMEOUT(m_model->connectionStatus(), QStringLiteral("Could not upload attachment(s)"), 15000);
        QCOMPARE(m_model->attachmentURLs(), (QList<QUrl>{a, gone}));
        QVERIFY(!m_model->isCapturing());

        // A note goes to the Vault as filed.
        m_model->removeAttachment(gone);
        m_model->removeAttachment(a);
        QVERIFY(QFile::exists(a.toLocalFile())); // not written by the panel: never deleted
        m_model->setText(QStringLiteral("/note remember the milk"));
        m_model->send();
        QTRY_COMPARE_WITH_TIMEOUT(m_model->captureNotice(), QStringLiteral("Saved to Vault (All Notes)"), 15000);
        QDir(dir).removeRecursively();
    }

    // Send and capture pressed from the keyboard: the button goes grey as the text leaves, and the
    // keys are back in the composer for the next message, not on the next control in the chain.
    void aButtonPressedFromTheKeyboardLeavesTheKeysInTheComposer_data()
    {
        QTest::addColumn<bool>("capture");
        QTest::newRow("send") << false;
        QTest::newRow("capture") << true;
    }
    void aButtonPressedFromTheKeyboardLeavesTheKeysInTheComposer()
    {
        QFETCH(bool, capture);
        openPanel();
        CompactQuickView view(m_model.get(), m_endpoint.get());
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // The pointer over the panel shows its close button, which comes first in the chain.
        QEnterEvent pointerIn(QPointF(20, 20), QPointF(20, 20), view.mapToGlobal(QPointF(20, 20)));
        QApplication::sendEvent(&view, &pointerIn);
        QVERIFY(view.closeButton()->isVisible());
        m_model->setText(QStringLiteral("a note for later"));
        view.refreshNow();
        QToolButton* pressed = capture ? view.captureButton() : view.sendButton();
        QVERIFY(pressed->isEnabled());
        pressed->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), pressed);
        QTest::keyClick(pressed, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(m_model->text().isEmpty(), 10000);
        view.refreshNow();
        QVERIFY(!pressed->isEnabled());
        QCOMPARE(QApplication::focusWidget(), view.composer());
    }

    void captureToAProjectChosenInTheMenu()
    {
        // Ten projects exist; the menu offers the first eight after "Inbox".
        for (int i = 0; i < 10; ++i) {
            QVERIFY(quickLiveJSON(m_endpoint.get(), QStringLiteral("POST"), QStringLiteral("capture_projects"),
                                  QJsonObject{{QStringLiteral("name"), QStringLiteral("Project %1").arg(i)}}));
        }
        CompactQuickView view(m_model.get(), m_endpoint.get());
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(m_model->captureProjects().size(), 10, 10000);
        view.refreshNow();
        const QList<QAction*> items = view.destinationButton()->menu()->actions();
        QCOMPARE(items.size(), 10); // Inbox, a divider, eight projects
        QCOMPARE(items.first()->text(), QStringLiteral("Inbox"));
        QVERIFY(items.at(1)->isSeparator());
        QCOMPARE(items.last()->text(), QStringLiteral("Project 7"));
        items.at(3)->trigger();
        QCOMPARE(m_model->selectedCaptureProjectID(), m_model->captureProjects().at(1).id);
        // Refreshes without a new project list keep the menu's items.
        view.refreshNow();
        view.refreshNow();
        QCOMPARE(view.destinationButton()->menu()->actions(), items);

        m_model->setText(QStringLiteral("a thought #later"));
        QTest::keyClick(view.composer(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m_model->captureNotice(), QStringLiteral("Saved to Project 1"), 10000);
        m_noticeClock->advance(100);
        const std::optional<QJsonValue> captures =
            quickLiveJSON(m_endpoint.get(), QStringLiteral("GET"), QStringLiteral("captures"), std::nullopt,
                          {{QStringLiteral("project_id"), m_model->selectedCaptureProjectID()}});
        QCOMPARE(captures->toObject().value(QStringLiteral("captures")).toArray().size(), 1);

        // A project option that names no project is saved to the inbox with a warning.
        m_model->setText(QStringLiteral("project:Nowhere remember this"));
        m_model->capture();
        QTRY_COMPARE_WITH_TIMEOUT(m_model->captureNotice(), QStringLiteral("Project not found \u2014 saved to Inbox"), 10000);
        // The earlier notice's time runs out first; this one keeps its own.
        m_noticeClock->advance(100);
        QCOMPARE(m_model->captureNotice(), QStringLiteral("Project not found \u2014 saved to Inbox"));
        m_noticeClock->advance(100);
        QCOMPARE(m_model->captureNotice(), QString());
    }

    void removingATileDeletesOnlyFilesThePanelWrote()
    {
        std::unique_ptr<QTemporaryFile> pasted = PrivateTemp::createFile(QStringLiteral("kavo_quick_paste_"), QStringLiteral(".png"));
        QVERIFY(pasted);
        pasted->write("png");
        pasted->close();
        const QUrl url = QUrl::fromLocalFile(pasted->fileName());
        m_model->adoptOwnedFile(url);
        m_model->appendAttachments({url, url});
        m_model->removeAttachment(url);
        QVERIFY(m_model->attachmentURLs().isEmpty());
        QVERIFY(!QFile::exists(url.toLocalFile()));
    }

    // A command the user refused when asked reads as declined, not as a failure: as its result
    // arrives and when the quick thread loads again.
    void aDeclinedCommandReadsDeclined_data()
    {
        QTest::addColumn<bool>("loadedAgain");
        QTest::newRow("as it arrives") << false;
        QTest::newRow("loaded again") << true;
    }
    void aDeclinedCommandReadsDeclined()
    {
        QFETCH(bool, loadedAgain);
        QVERIFY(allowShellCommands(m_backend->baseUrl(), m_backend->token()));
        openPanel();
        m_model->setText(QStringLiteral("/shell touch refused-in-the-panel"));
        m_model->send();
        std::optional<QJsonValue> pending;
        QTRY_VERIFY_WITH_TIMEOUT((pending = quickLiveJSON(m_endpoint.get(), "GET", "app/confirm/pending"))
                                     && pending->toObject().contains(QStringLiteral("request_id")),
                                 10000);
        const QJsonObject answer{{QStringLiteral("request_id"), pending->toObject().value(QStringLiteral("request_id"))},
                                 {QStringLiteral("choice"), QStringLiteral("deny")}};
        QVERIFY(quickLiveJSON(m_endpoint.get(), "POST", "app/confirm/respond", answer));
        const auto toolRow = [](const CompactQuickViewModel& model) -> std::optional<QuickPanelMessage> {
            for (const QuickPanelMessage& message : model.messages())
                if (message.isToolRow() && message.toolSuccess.has_value())
                    return message;
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(toolRow(*m_model) && !m_model->agentRunActive(), 10000);
        std::unique_ptr<CompactQuickViewModel> again;
        CompactQuickViewModel* shown = m_model.get();
        if (loadedAgain) {
            again = std::make_unique<CompactQuickViewModel>(m_endpoint.get(), nullptr, m_trigger.get());
            again->setTiming(quickLiveTiming());
            again->setClock([this] { return m_now; });
            again->appear();
            QTRY_VERIFY_WITH_TIMEOUT(toolRow(*again), 10000);
            shown = again.get();
        }
        const QuickPanelMessage row = *toolRow(*shown);
        QCOMPARE(row.toolSuccess, std::optional<bool>(false));
        QVERIFY(row.toolDeclined);
        CompactQuickView view(shown, m_endpoint.get());
        view.resize(480, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<ToolOutputPreviewView*> previews;
        QTRY_VERIFY(!(previews = view.findChildren<ToolOutputPreviewView*>()).isEmpty());
        QCOMPARE(previews.first()->accessibleDescription(), QStringLiteral("Tool call declined"));
        QVERIFY2(previews.first()->accessibleName().contains(QStringLiteral(" declined")),
                 qPrintable(previews.first()->accessibleName()));
        QCOMPARE(previews.first()->headerSymbol(), QStringLiteral("hand.raised.fill"));
        QVERIFY(!QFile::exists(QDir::home().filePath(QStringLiteral("refused-in-the-panel"))));
    }

    void rotationReplacesAnIdleThread()
    {
        openPanel();
        const QString first = m_model->currentQuickThreadID();
        m_now += 1799;
        QTest::qWait(300);
        QCOMPARE(m_model->currentQuickThreadID(), first);
        m_now += 1;
        QTRY_VERIFY_WITH_TIMEOUT(m_model->currentQuickThreadID() != first, 10000);
        const QString second = m_model->currentQuickThreadID();
        QVERIFY(LiveChat::waitForStreamReader(m_endpoint.get(), second));

        // While a reply runs, a quiet thread is kept.
        m_model->handleQuickStreamEvent(QStringLiteral("{\"type\":\"send_button\",\"state\":\"stop\"}"));
        m_now += 4000;
        QTest::qWait(300);
        QCOMPARE(m_model->currentQuickThreadID(), second);
        m_model->handleQuickStreamEvent(QStringLiteral("{\"type\":\"send_button\",\"state\":\"send\"}"));
        QTRY_VERIFY_WITH_TIMEOUT(m_model->currentQuickThreadID() != second, 10000);
    }

    void meshSendToATestPeer()
    {
        openPanel();
        const QString path = QDir::temp().filePath(QStringLiteral("mesh-file.txt"));
        const QUrl file = writeTestFile(path, "for the studio");
        // No peer yet.
        m_model->appendAttachments({file});
        m_model->setText(QStringLiteral("send to Studio"));
        m_model->send();
        QTRY_COMPARE_WITH_TIMEOUT(m_model->connectionStatus(), QStringLiteral("Mesh: connect to a peer in Settings \u2192 Mesh first."), 10000);
        QTRY_VERIFY(!m_model->isSending());

        const std::optional<QJsonValue> peer = quickLiveJSON(m_endpoint.get(), QStringLiteral("POST"), QStringLiteral("test/mesh/sessions"),
                                                             QJsonObject{{QStringLiteral("peer_hostname"), QStringLiteral("studio.local")},
                                                                         {QStringLiteral("peer_nickname"), QStringLiteral("Studio")}});
        QVERIFY(peer);
        m_model->send();
        QTRY_COMPARE_WITH_TIMEOUT(m_model->connectionStatus(),
                                  QStringLiteral("Files sent over mesh \u2014 the other computer must accept the transfer."), 10000);
        QVERIFY(m_model->attachmentURLs().isEmpty());
        QCOMPARE(m_model->text(), QString());
        QVERIFY(m_model->messages().isEmpty()); // nothing went to the agent
        const std::optional<QJsonValue> transfers = quickLiveJSON(m_endpoint.get(), QStringLiteral("GET"), QStringLiteral("test/mesh/file_transfers"));
        const QJsonObject transfer = transfers->toObject().value(QStringLiteral("transfers")).toArray().first().toObject();
        QCOMPARE(transfer.value(QStringLiteral("status")).toString(), QStringLiteral("committed"));
        QCOMPARE(transfer.value(QStringLiteral("paths")).toArray(), QJsonArray{path});
        QCOMPARE(transfer.value(QStringLiteral("client_source")).toString(), QStringLiteral("quick_panel"));
        QFile::remove(path);
    }

    void backendMissingAndHistoryFailures()
    {
        StaticBackendEndpoint idle;
        CompactQuickViewModel model(&idle, nullptr, m_trigger.get());
        model.setText(QStringLiteral("hi"));
        model.send();
        QTRY_COMPARE(model.connectionStatus(), QStringLiteral("Backend unavailable"));
        QCOMPARE(model.text(), QStringLiteral("hi"));
        QVERIFY(!model.isSending());

        StaticBackendEndpoint wrongToken(m_backend->baseUrl(), QStringLiteral("nope"));
        CompactQuickViewModel refused(&wrongToken, nullptr, m_trigger.get());
        refused.setTiming(quickLiveTiming());
        refused.appear();
        QTRY_VERIFY_WITH_TIMEOUT(refused.connectionStatus().startsWith(QStringLiteral("Auth failed")), 10000);
        QCOMPARE(refused.connectionStatusDisplay(), QStringLiteral("Auth issue"));
    }
};

KAVO_TEST(TestQuickPanelLive)
#include "TestQuickPanelLive.moc"
