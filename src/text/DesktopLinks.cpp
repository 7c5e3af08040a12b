#include "text/DesktopLinks.h"

#include "platform/Log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

KAVO_LOGGING_CATEGORY(lcDesktopLinks, "DesktopLinks")

namespace {

QString desktopLinkKind(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return QCoreApplication::translate("DesktopLinks", "Install a mail program, or choose a default one in your desktop's settings, then try again.");
    if (url.isLocalFile())
        return QCoreApplication::translate("DesktopLinks", "Choose an application for this kind of file in your desktop's settings, then try again.");
    return QCoreApplication::translate("DesktopLinks", "Install a web browser, or choose a default one in your desktop's settings, then try again.");
}

QWidget* desktopLinkMessageParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == QLatin1String("KavoMainWindow"))
            return window;
    }
    return nullptr;
}

void showDesktopLinkFailure(const QUrl& url)
{
    qCInfo(lcDesktopLinks) << "the desktop could not open a link" << Log::privateValue(url.toString());
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, DesktopLinks::failureTitle(), QString(), QMessageBox::Ok,
                                desktopLinkMessageParent());
    box->setObjectName(QStringLiteral("DesktopLinkFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(DesktopLinks::failureTitle());
    box->setInformativeText(DesktopLinks::failureText(url));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->open();
}

// The desktop's opener, where Qt hands links to it without waiting for its answer: on an X11 or
// Wayland desktop outside a sandbox (where the portal answers instead), Qt starts xdg-open and
// counts the start as success, so a desktop with no browser fails unseen. Run here, its exit tells.
QString watchableDesktopOpener()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return {};
    if (qEnvironmentVariableIsSet("FLATPAK_ID") || qEnvironmentVariableIsSet("SNAP"))
        return {};
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

// Holds the openers still running. xdg-open can wait for the program it started (a browser it
// found by itself); at quit only the opener is ended, the program it started stays.
class DesktopOpenerRuns : public QObject
{
public:
    static DesktopOpenerRuns& shared()
    {
        static auto* runs = new DesktopOpenerRuns(QCoreApplication::instance());
        return *runs;
    }

    void start(const QString& opener, const QUrl& url)
    {
        auto* process = new QProcess(this);
        process->setProgram(opener);
        process->setArguments({url.toString(QUrl::FullyEncoded)});
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        connect(process, &QProcess::finished, this, [process, url](int exitCode, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit && exitCode != 0)
                showDesktopLinkFailure(url);
            process->deleteLater();
        });
        connect(process, &QProcess::errorOccurred, this, [process, url](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            showDesktopLinkFailure(url);
            process->deleteLater();
        });
        process->start();
    }

    int running() const
    {
        int count = 0;
        for (QProcess* process : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly))
            count += process->state() != QProcess::NotRunning ? 1 : 0;
        return count;
    }

private:
    explicit DesktopOpenerRuns(QObject* parent)
        : QObject(parent)
    {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &DesktopOpenerRuns::endOpeners);
    }

    ~DesktopOpenerRuns() override { endOpeners(); }

    void endOpeners()
    {
        for (QProcess* process : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly)) {
            process->disconnect(this);
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(1000);
            }
            delete process;
        }
    }
};

} // namespace

int DesktopLinks::runningOpeners()
{
    return QCoreApplication::instance() ? DesktopOpenerRuns::shared().running() : 0;
}

QString DesktopLinks::failureTitle()
{
    return QCoreApplication::translate("DesktopLinks", "Couldn't Open Link");
}

QString DesktopLinks::failureText(const QUrl& url)
{
    return QCoreApplication::translate("DesktopLinks", "No application on this computer opened %1. %2")
        .arg(url.toDisplayString(), desktopLinkKind(url));
}

bool DesktopLinks::open(const QUrl& url)
{
    if (!url.isValid() || url.scheme().isEmpty()) {
        showDesktopLinkFailure(url);
        return false;
    }
    if (const QString opener = watchableDesktopOpener(); !opener.isEmpty() && QCoreApplication::instance()) {
        DesktopOpenerRuns::shared().start(opener, url);
        return true;
    }
    if (QDesktopServices::openUrl(url))
        return true;
    showDesktopLinkFailure(url);
    return false;
}
