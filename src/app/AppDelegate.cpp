#include "app/AppDelegate.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendHousekeeping.h"
#include "app/PythonBackend.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The quick panel never remembers its conversation across launches.
    UserDefaults::standard().remove("kavo_quick_thread_id");
    UserDefaults::standard().remove("kavo_quick_last_contact_epoch");

    // Managers created later by the window are picked up by a later run.
    for (int delayMs : {0, 600, 2000, 5000}) {
        QTimer::singleShot(delayMs, this, [this] {
            if (reassertHotkeys)
                reassertHotkeys();
        });
    }
}

void AppDelegate::applicationWillTerminate()
{
    PythonBackend* supervisor = backend ? backend.data() : PythonBackend::current();
    if (supervisor)
        supervisor->stop();
    sweepOrphanBackend();
}

void AppDelegate::openURLs(const QList<QUrl>& urls)
{
    // Routed after this call returns, one after another in the given order.
    QTimer::singleShot(0, this, [this, urls] {
        for (const QUrl& url : urls) {
            if (routeURL)
                routeURL(url);
        }
    });
}

QString AppDelegate::truncatedServiceText(const QString& text)
{
    if (text.size() <= kMaxServiceTextCharacters)
        return text; // fewer code units than the limit: fewer characters too
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    qsizetype position = 0;
    while (characters < kMaxServiceTextCharacters) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        position = next;
        ++characters;
    }
    return text.left(position);
}

std::optional<QString> AppDelegate::sendTextToKavo(const QMimeData& pasteboard)
{
    QString text = pasteboard.text();
    for (const char* type : {"text/plain;charset=utf-8", "text/plain"}) {
        if (!text.isEmpty())
            break;
        text = QString::fromUtf8(pasteboard.data(QString::fromLatin1(type)));
    }
    return sendTextToKavo(text);
}

std::optional<QString> AppDelegate::sendTextToKavo(const QString& rawText)
{
    if (rawText.isEmpty())
        return QStringLiteral("Kavo Services expected plain text.");
    const QString text = truncatedServiceText(rawText);

    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isWindow() && window->isVisible()) {
            window->raise();
            window->activateWindow();
            break;
        }
    }
    if (appState && appState->commands()->onServiceSendText)
        appState->commands()->onServiceSendText(text);
    return std::nullopt;
}
