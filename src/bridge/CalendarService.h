#pragma once

#include "app/BackendBridge.h"
#include "bridge/BridgeHTTPRequest.h"
#include "bridge/BridgeResponse.h"
#include "platform/OwnedTask.h"
#include "platform/PimStore.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class BridgeServer;
struct BridgeReplySlot;

// The token the bridge server accepts. The backend supervisor writes it from the GUI thread;
// the server reads it on its own thread, so every access goes through the lock.
class BridgeAuthState
{
public:
    QString token() const;
    void setToken(const QString& token);

    // A request is accepted only with a non-empty token equal to ours (both trimmed),
    // compared in constant time.
    bool accepts(const QString& headerToken) const;

private:
    mutable QMutex m_lock;
    QString m_token;
};

// True when the UTF-8 bytes of a and b are identical; the time taken depends only on the
// longer of the two.
bool constantTimeEquals(const QString& a, const QString& b);

// 8324; the environment's "KAVO_BRIDGE_PORT" replaces it (0 picks a free port, which is also
// the default of a test process). When the port is taken, the bridge listens on a free one.
quint16 bridgeListeningPort();

// The Messages database the bridge reads: the file "KAVO_MESSAGES_DB" names, else none (Linux
// has no Messages database of its own; the Messages routes report either as missing).
QString messagesDatabasePath();

// The application's loopback bridge server: the backend reads and creates calendar events and
// reminders, looks up contacts, reads Note-to-Self messages, uses the clipboard and recognises
// text through it. One per process (`shared()`), listening on 127.0.0.1 only; a request is
// served only after the path screen, the prefix allow-list and the token test. The server reads
// and routes on its own thread; work on the stores and the clipboard runs on the GUI thread,
// which the server thread waits for with a deadline.
class CalendarService : public QObject, public BackendBridge
{
    Q_OBJECT
public:
    using HTTPRequest = BridgeHTTPRequest;

    struct Deadlines
    {
        std::chrono::milliseconds mainActorWait{30000};
        std::chrono::milliseconds createWait{35000};
        std::chrono::milliseconds clipboardTextWait{10000};
        std::chrono::milliseconds clipboardImageWait{20000};
        std::chrono::milliseconds recognitionWait{60000};
        std::chrono::milliseconds idleTimeout{10000};
        std::chrono::milliseconds headDeadline{5000};
    };

    // Handshake result of the calendar and contacts access.
    struct Handshake
    {
        bool ok = false;
        std::optional<QString> errorDescription;
    };

    // Asks the person whether Kavo may use the calendars, reminders or contacts; true to allow.
    using AccessPrompter = std::function<QCoro::Task<bool>(PimEntity)>;

    static CalendarService& shared();

    // A server of its own (tests): listens on `port` (0, or `port` taken: any free port) with `deadlines`.
    CalendarService(quint16 port, Deadlines deadlines, QObject* parent = nullptr);
    ~CalendarService() override;

    std::optional<QString> baseURL() const;
    quint16 port() const { return m_port; }
    BridgeAuthState& bridgeAuthState() { return m_bridgeAuthState; }
    const Deadlines& deadlines() const { return m_deadlines; }

    std::optional<QString> bridgeBaseURL() const override { return baseURL(); }
    void setBridgeToken(const QString& token) override { m_bridgeAuthState.setToken(token); }

    // Router: runs on the server thread and returns when the route's work is done or its wait ended.
    BridgeResponse routeRequest(const HTTPRequest& request);
    // The part of the routing that needs only the header: path screen, allow-list, token test.
    std::optional<BridgeResponse> screenRequest(const HTTPRequest& request) const;
    // Whether work a route handed to the GUI thread is still under way, its reply sent or not
    // (GUI thread).
    bool hasRouteWorkRunning() const;

    // --- calendar and contacts access (GUI thread) ---
    static QString authorizationStatusName();
    static QString contactsStatusName();
    // The access state as a person reads it ("Not asked yet", "Allowed", "Refused"…).
    static QString accessStatusWords(PimEntity entity);
    static bool isAccessRefused(PimEntity entity);
    // The person's own choice in settings, standing where the system's privacy switch would:
    // a refused access becomes allowed.
    static void allowRefusedAccess(PimEntity entity);
    QCoro::Task<std::optional<QString>> requestCalendarAccessInteractively();
    QCoro::Task<Handshake> performEventKitHandshake();
    QCoro::Task<Handshake> ensureContactsAccess();
    QCoro::Task<std::optional<QString>> requestContactsAccessInteractively();
    // Asks whenever access is not allowed, a refusal included: the settings pane's request.
    QCoro::Task<> requestRemindersAccessInteractively();
    static QString calendarAccessDeniedJSON(const std::optional<QString>& detail);
    static QString contactsAccessDeniedJSON(const std::optional<QString>& detail);
    static void openCalendarPrivacySettings();
    static void openContactsPrivacySettings();
    static void orderOutSettingsWindows();
    static QWidget* primaryAppWindow();
    void setAccessPrompter(AccessPrompter prompter) { m_accessPrompter = std::move(prompter); }

    // --- route operations (GUI thread); each gives a status text and a body text ---
    struct RouteResult
    {
        QByteArray status;
        QByteArray body;
    };
    QCoro::Task<RouteResult> calendarEventsResponse(int hours);
    // `hasGivenUp` answers whether the waiting side has stopped waiting (none: never).
    QCoro::Task<RouteResult> createEvent(QString body, std::function<bool()> hasGivenUp);
    void rollBackTimedOutCreate(const RouteResult& result);
    QCoro::Task<RouteResult> fetchReminders(bool incompleteOnly, std::optional<int> dueWithinHours);
    QCoro::Task<RouteResult> addReminder(QString body);
    QCoro::Task<RouteResult> searchContacts(QString query, int limit);
    QCoro::Task<RouteResult> contactHandle(QString identifier, QString channel);

    static QString formatUpcomingEvents(const QList<PimEvent>& events, int hours);
    static QString formatRemindersText(const QList<PimReminder>& reminders, std::optional<int> dueWithinHours,
                                       const QDateTime& now);
    static QString contactDisplayName(const PimContact& contact);
    static QString contactHint(const PimContact& contact);

    // --- clipboard and text recognition (server thread; the work runs elsewhere) ---
    BridgeResponse clipboardTextGet();
    BridgeResponse clipboardTextSet(const QByteArray& body);
    BridgeResponse clipboardImageGet();
    BridgeResponse clipboardImageSet(const QByteArray& body);
    BridgeResponse clipboardImageRefresh();
    BridgeResponse visionOCR(const QByteArray& body);

    // Messages dictionaries go out as "200 OK" JSON.
    static BridgeResponse jsonReply(const QVariantMap& result);

private:
    CalendarService();
    void startListener(quint16 port);

    // Route starters: hand the operation to the GUI thread and wait up to `wait`.
    BridgeResponse handOffToGuiThread(std::function<QCoro::Task<RouteResult>()> operation,
                                      const QByteArray& defaultBody, std::chrono::milliseconds wait);
    BridgeResponse handleCreateEvent(const QString& body);
    // Runs `work` on the GUI thread (or the thread pool) and waits for the slot up to `wait`.
    BridgeResponse waitForSlot(const std::shared_ptr<BridgeReplySlot>& slot, std::chrono::milliseconds wait);
    // Runs plain `work` on the GUI thread (or, with `onThreadPool`, on a worker thread) and waits
    // up to `wait`; `defaultReply` when the work gave no reply in time.
    BridgeResponse handOffWork(std::function<std::optional<BridgeResponse>()> work, const BridgeResponse& defaultReply,
                               std::chrono::milliseconds wait, bool onThreadPool = false);
    void startRouteTask(std::function<QCoro::Task<>(CancelToken)> body);
    // The routes' gate: asks only while undecided, so a refusal stands.
    QCoro::Task<> ensureRemindersAccess();
    QCoro::Task<> askRemindersAccess();

    Deadlines m_deadlines;
    quint16 m_port = 0;
    mutable QMutex m_baseURLLock;
    std::optional<QString> m_baseURL;
    BridgeAuthState m_bridgeAuthState;
    AccessPrompter m_accessPrompter;
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<BridgeServer> m_server;
    std::list<OwnedTask> m_routeTasks; // GUI thread; last, so running work is cancelled first
};
