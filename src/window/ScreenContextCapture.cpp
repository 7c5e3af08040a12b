#include "window/ScreenContextCapture.h"

#include "app/AppState.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/Log.h"
#include "platform/PrivateTemp.h"
#include "platform/ScreenGrab.h"
#include "platform/UserDefaults.h"
#include "window/HotkeyPanelActions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <optional>

KAVO_LOGGING_CATEGORY(lcScreenContext, "ScreenContext")

namespace {

constexpr auto kScreenContextSwitchKey = "kavo_screen_context_enabled";
constexpr auto kScreenCaptureAccessRequestedKey = "kavo_screen_capture_access_requested";
constexpr qint64 kMinimumScreenContextBytes = 512;
// Time the window manager gets to take our windows off the screen before the grab.
constexpr std::chrono::milliseconds kScreenContextHideSettle{200};

bool screenContextCaptureInFlight = false;

struct ScreenContextFailure
{
    ScreenContextCaptureError error;
    QString description;
};

QString screenContextErrorName(ScreenContextCaptureError error)
{
    switch (error) {
    case ScreenContextCaptureError::permissionNeeded:
        return QStringLiteral("permissionNeeded");
    case ScreenContextCaptureError::captureFailed:
        return QStringLiteral("captureFailed");
    case ScreenContextCaptureError::writeFailed:
        return QStringLiteral("writeFailed");
    case ScreenContextCaptureError::screenshotServiceMissing:
        return QStringLiteral("screenshotServiceMissing");
    }
    return {};
}

ScreenContextBannerSink& screenContextBannerSink()
{
    static ScreenContextBannerSink sink;
    return sink;
}

// Clears the in-flight flag and removes the picture however the capture ends (cancel included).
class ScreenContextCaptureScope
{
public:
    ScreenContextCaptureScope() { screenContextCaptureInFlight = true; }
    ~ScreenContextCaptureScope()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path); // a file never created is no error
        screenContextCaptureInFlight = false;
    }
    ScreenContextCaptureScope(const ScreenContextCaptureScope&) = delete;
    ScreenContextCaptureScope& operator=(const ScreenContextCaptureScope&) = delete;
    void setPath(const QString& path) { m_path = path; }

private:
    QString m_path;
};

// Our visible top-level windows, taken off the screen for the grab and put back after it.
class HiddenScreenContextWindows
{
public:
    HiddenScreenContextWindows()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && !widget->isMinimized()) {
                m_windows << widget;
                widget->hide();
            }
        }
    }
    ~HiddenScreenContextWindows()
    {
        for (const QPointer<QWidget>& widget : m_windows) {
            if (widget)
                widget->show();
        }
    }
    HiddenScreenContextWindows(const HiddenScreenContextWindows&) = delete;
    HiddenScreenContextWindows& operator=(const HiddenScreenContextWindows&) = delete;
    bool isEmpty() const { return m_windows.isEmpty(); }

private:
    QList<QPointer<QWidget>> m_windows;
};

QCoro::Task<std::optional<ScreenContextFailure>> captureDisplayUnderMouse(CancelToken token, QString path)
{
    ScreenGrab::Grab grab;
    {
        HiddenScreenContextWindows hidden;
        if (!hidden.isEmpty())
            co_await token.sleep(kScreenContextHideSettle);
        QCoro::Task<ScreenGrab::Grab> grabbing = ScreenGrab::grabScreen(token);
        grab = co_await token.task(std::move(grabbing));
    }
    const std::optional<ScreenGrab::Capture>& capture = grab.capture;
    if (!capture) {
        if (grab.refusal == ScreenGrab::Refusal::declined)
            co_return ScreenContextFailure{ScreenContextCaptureError::permissionNeeded,
                                           QStringLiteral("the desktop's screenshot question was answered no")};
        if (grab.refusal == ScreenGrab::Refusal::noScreenshotService)
            co_return ScreenContextFailure{ScreenContextCaptureError::screenshotServiceMissing,
                                           QStringLiteral("the desktop portal offers no screenshots")};
        ScreenContextFailure failure{ScreenContextCaptureError::captureFailed, QStringLiteral("no screen could be grabbed")};
        co_return failure;
    }
    try {
        writeScreenContextPNG(capture->image, path);
    } catch (ScreenContextCaptureError error) {
        ScreenContextFailure failure{error, QStringLiteral("the PNG file could not be written")};
        co_return failure;
    }
    qCInfo(lcScreenContext, "display capture %ldx%ld scale=%f excludedApps=%ld", long(capture->pointSize.width()),
           long(capture->pointSize.height()), capture->scale, 1L);
    co_return std::nullopt;
}

// Access is always granted on X11, so the check is only logged.
QCoro::Task<std::optional<ScreenContextCaptureError>> captureScreenContextImage(CancelToken token, QString path)
{
    const QString bundle = QGuiApplication::desktopFileName();
    qCInfo(lcScreenContext, "preflight=%s bundle=%s", "true", bundle.isEmpty() ? "?" : qPrintable(bundle));
    QCoro::Task<std::optional<ScreenContextFailure>> attempt = captureDisplayUnderMouse(token, path);
    const std::optional<ScreenContextFailure> failure = co_await token.task(std::move(attempt));
    if (!failure)
        co_return std::nullopt;
    qCCritical(lcScreenContext, "capture attempt failed as %s: %s", qPrintable(screenContextErrorName(failure->error)),
               qPrintable(failure->description));
    co_return failure->error;
}

void bringScreenContextWindowForward()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    QWidget* chosen = nullptr;
    for (QWidget* widget : windows) {
        if (widget->isVisible() && widget->windowModality() != Qt::WindowModal) {
            chosen = widget;
            break;
        }
    }
    if (!chosen && !windows.isEmpty())
        chosen = windows.first();
    if (!chosen)
        return;
    chosen->raise();
    chosen->activateWindow();
}

void showScreenContextAlert(const QString& title, const QString& body)
{
    bringScreenContextWindowForward();
    auto* alert = new QMessageBox(QMessageBox::Warning, title, body, QMessageBox::Ok);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->show();
}

// A desktop notification when a notification service runs, else the alert.
void deliverScreenContextBanner(const QString& title, const QString& body)
{
    static const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value()) {
        showScreenContextAlert(title, body);
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                         service, QStringLiteral("Notify"));
    const QString identifier = QStringLiteral("screen.context.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                      {QStringLiteral("x-kavo-identifier"), identifier}};
    notify << QStringLiteral("Kavo") << uint(0) << QString() << title << body << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, title, body] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCCritical(lcScreenContext, "banner delivery failed: %s", qPrintable(reply.error().message()));
            showScreenContextAlert(title, body);
        }
        watcher->deleteLater();
    });
}

QString newScreenContextImagePath()
{
    const QString directory = PrivateTemp::directory();
    if (directory.isEmpty())
        return {};
    return QDir(directory).filePath(QStringLiteral("kavo-screen-")
                                    + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"));
}

// Runs the hot key's captures, one at a time, for the application's lifetime.
class ScreenContextCaptureRunner : public QObject
{
public:
    explicit ScreenContextCaptureRunner(QObject* parent) : QObject(parent) {}
    OwnedTask task;
};

} // namespace

namespace ScreenContextTexts {
QString screenRecordingBody()
{
    return QStringLiteral("The desktop is refusing screen capture for Kavo: the picture it gave was empty. If the "
                          "desktop asks to share your screen, allow it for Kavo, then press the shortcut again.");
}

QString captureFailedBody()
{
    return QStringLiteral("The desktop refused the screen capture, or its desktop portal offers no Screenshot "
                          "service. Press the shortcut again, and allow the capture when the desktop asks.");
}

QString writeFailedBody()
{
    return QStringLiteral("Kavo couldn’t save the screenshot. Press the shortcut again.");
}

QString declinedCaptureBody()
{
    return QStringLiteral("The desktop asks before each screen capture, and this one was not allowed. Press the "
                          "shortcut again and allow the capture when the desktop asks.");
}

QString noScreenshotServiceBody()
{
    return QStringLiteral("This desktop offers apps no screen capture (its desktop portal has no Screenshot "
                          "service), so Kavo can’t see the screen here.");
}
} // namespace ScreenContextTexts

void openScreenRecordingSettings()
{
    // No desktop has a screen-recording permission pane for X11 clients; nothing to open.
}

void requestScreenCaptureAccessFromPreferences()
{
    UserDefaults& defaults = UserDefaults::standard();
    const bool alreadyRequested = defaults.boolValue(kScreenCaptureAccessRequestedKey);
    qCInfo(lcScreenContext, "prefs-initiated Screen capture request; alreadyRequested=%s preflight=%s",
           alreadyRequested ? "true" : "false", "true");
    if (!alreadyRequested)
        defaults.setValue(kScreenCaptureAccessRequestedKey, true);
    openScreenRecordingSettings();
}

void setScreenContextBannerSink(ScreenContextBannerSink sink)
{
    screenContextBannerSink() = std::move(sink);
}

void postScreenContextBanner(const QString& title, const QString& body)
{
    if (screenContextBannerSink()) {
        screenContextBannerSink()(title, body);
        return;
    }
    deliverScreenContextBanner(title, body);
}

void writeScreenContextPNG(const QImage& image, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw ScreenContextCaptureError::writeFailed;
    if (!image.save(&file, "PNG") || !file.flush()) {
        file.close();
        file.remove();
        throw ScreenContextCaptureError::writeFailed;
    }
}

bool isUsableScreenContextFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() >= kMinimumScreenContextBytes;
}

QCoro::Task<QString> captureScreenContextAndSend(CancelToken token)
{
    if (!UserDefaults::standard().boolValue(kScreenContextSwitchKey))
        co_return QStringLiteral("disabled");
    if (screenContextCaptureInFlight)
        co_return QStringLiteral("already_running");
    ScreenContextCaptureScope scope;

    AppState* state = hotkeyTargetAppState;
    QPointer<ChatViewModel> chat;
    if (state)
        chat = qobject_cast<ChatViewModel*>(state->chatViewModel.data());
    if (!chat) {
        postScreenContextBanner(QStringLiteral("Open a chat first"),
                                QStringLiteral("Screen context needs an open conversation before it can send."));
        co_return QStringLiteral("no_chat");
    }
    if (chat->sendButtonState() == QStringLiteral("stop") || chat->isThinking()) {
        postScreenContextBanner(QStringLiteral("Kavo is busy"),
                                QStringLiteral("Wait for the current reply to finish, then press the shortcut again."));
        co_return QStringLiteral("busy");
    }

    const QString path = newScreenContextImagePath();
    scope.setPath(path);
    std::optional<ScreenContextCaptureError> error;
    if (path.isEmpty()) {
        error = ScreenContextCaptureError::writeFailed;
    } else {
        QCoro::Task<std::optional<ScreenContextCaptureError>> capture = captureScreenContextImage(token, path);
        error = co_await token.task(std::move(capture));
    }
    if (error == ScreenContextCaptureError::permissionNeeded) {
        // Only the desktop's question for this capture refuses one here (no per-app switch).
        postScreenContextBanner(QStringLiteral("Screen capture needs a refresh"), ScreenContextTexts::declinedCaptureBody());
        co_return QStringLiteral("permission_needed");
    }
    if (error == ScreenContextCaptureError::screenshotServiceMissing) {
        qCCritical(lcScreenContext, "screen capture failed: %s", qPrintable(screenContextErrorName(*error)));
        postScreenContextBanner(QStringLiteral("Couldn’t capture the screen"), ScreenContextTexts::noScreenshotServiceBody());
        co_return QStringLiteral("capture_failed");
    }
    if (error) {
        qCCritical(lcScreenContext, "screen capture failed: %s", qPrintable(screenContextErrorName(*error)));
        postScreenContextBanner(QStringLiteral("Couldn’t capture the screen"),
                                *error == ScreenContextCaptureError::writeFailed ? ScreenContextTexts::writeFailedBody()
                                                                                 : ScreenContextTexts::captureFailedBody());
        co_return QStringLiteral("capture_failed");
    }
    if (!isUsableScreenContextFile(path)) {
        postScreenContextBanner(QStringLiteral("Couldn’t capture the screen"), ScreenContextTexts::screenRecordingBody());
        co_return QStringLiteral("capture_empty");
    }

    bringScreenContextWindowForward();
    if (!chat) {
        postScreenContextBanner(QStringLiteral("Open a chat first"),
                                QStringLiteral("Screen context needs an open conversation before it can send."));
        co_return QStringLiteral("no_chat");
    }
    const QList<QUrl> files{QUrl::fromLocalFile(path)};
    QCoro::Task<bool> send = chat->sendMessageWithAttachments(token, QStringLiteral("What's on my screen?"), files, false, false);
    const bool sent = co_await token.task(std::move(send));
    if (!sent) {
        postScreenContextBanner(QStringLiteral("Couldn’t send the screenshot"),
                                QStringLiteral("The capture worked but Kavo couldn’t send it. Check that the backend "
                                               "is running, then press the shortcut again."));
        co_return QStringLiteral("send_failed");
    }
    co_return QStringLiteral("sent");
}

void startScreenContextCapture()
{
    auto* app = QCoreApplication::instance();
    if (!app || screenContextCaptureInFlight)
        return; // a press during a capture shows nothing
    static QPointer<ScreenContextCaptureRunner> runner;
    if (!runner)
        runner = new ScreenContextCaptureRunner(app);
    runner->task.start([](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<QString> capture = captureScreenContextAndSend(token);
        co_await token.task(std::move(capture));
    });
}
