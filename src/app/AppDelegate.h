#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class AppState;
class PythonBackend;
class QMimeData;

// Reacts to launch, termination, opened URLs and text handed over from other programs.
// It receives the supervisor and the state hub only when the main window first appears.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxServiceTextCharacters = 200'000;

    explicit AppDelegate(QObject* parent = nullptr);

    // Held strongly: the supervisor lives as long as the delegate.
    QPointer<PythonBackend> backend;
    QPointer<AppState> appState;

    // How a URL is routed; the application object installs its routing rule.
    std::function<void(const QUrl&)> routeURL;
    // Registers the live global hot keys again; the application object installs it.
    std::function<void()> reassertHotkeys;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void openURLs(const QList<QUrl>& urls);

    // Text from another program. Returns the error text when there was no plain text.
    std::optional<QString> sendTextToKavo(const QMimeData& pasteboard);
    std::optional<QString> sendTextToKavo(const QString& text);

    // The first kMaxServiceTextCharacters user-perceived characters of `text`.
    static QString truncatedServiceText(const QString& text);
};
