#include "text/MessageLinkOpener.h"

#include "platform/FileReveal.h"
#include "platform/Log.h"
#include "text/DesktopLinks.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

KAVO_LOGGING_CATEGORY(lcMessageLinkOpener, "MessageLinkOpener")

namespace {

std::function<void(const QUrl&)>& openHandler()
{
    static std::function<void(const QUrl&)> handler;
    return handler;
}

// Suffixes of files that run code when opened through the desktop.
const QSet<QString>& runnableSuffixes()
{
    static const QSet<QString> suffixes{
        QStringLiteral("desktop"), QStringLiteral("sh"),       QStringLiteral("bash"),     QStringLiteral("zsh"),
        QStringLiteral("fish"),    QStringLiteral("csh"),      QStringLiteral("ksh"),      QStringLiteral("command"),
        QStringLiteral("tool"),    QStringLiteral("py"),       QStringLiteral("pyw"),      QStringLiteral("pl"),
        QStringLiteral("rb"),      QStringLiteral("php"),      QStringLiteral("js"),       QStringLiteral("mjs"),
        QStringLiteral("jar"),     QStringLiteral("appimage"), QStringLiteral("run"),      QStringLiteral("bin"),
        QStringLiteral("exe"),     QStringLiteral("msi"),      QStringLiteral("bat"),      QStringLiteral("cmd"),
        QStringLiteral("ps1"),     QStringLiteral("vbs"),      QStringLiteral("deb"),      QStringLiteral("rpm"),
        QStringLiteral("flatpakref"), QStringLiteral("snap"),  QStringLiteral("app"),      QStringLiteral("applescript"),
        QStringLiteral("scpt"),    QStringLiteral("service"),  QStringLiteral("kavoplugin")};
    return suffixes;
}

bool isRunnableMimeType(const QString& path)
{
    static const QStringList kinds{QStringLiteral("application/x-executable"), QStringLiteral("application/x-sharedlib"),
                                   QStringLiteral("application/x-shellscript"), QStringLiteral("application/x-desktop"),
                                   QStringLiteral("text/x-script"), QStringLiteral("application/x-ms-dos-executable")};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    for (const QString& kind : kinds) {
        if (type.inherits(kind))
            return true;
    }
    return false;
}

bool startsWithShebang(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(2) == "#!";
}

MessageLinkOpener::Action decideFile(const QUrl& url)
{
    using Action = MessageLinkOpener::Action;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return Action::Refuse;
    const QFileInfo info(path);
    if (!info.exists())
        return Action::Reveal;
    if (info.isDir())
        return info.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0 ? Action::Reveal
                                                                                        : Action::OpenFile;
    if (info.isExecutable() || runnableSuffixes().contains(info.suffix().toLower()) || isRunnableMimeType(path)
        || startsWithShebang(path))
        return Action::Reveal;
    return Action::OpenFile;
}

} // namespace

MessageLinkOpener::Action MessageLinkOpener::decide(const QUrl& url)
{
    if (!url.isValid())
        return Action::Refuse;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? Action::Refuse : Action::OpenExternally;
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? Action::Refuse : Action::OpenExternally;
    if (scheme == QLatin1String("file")) {
        if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
            return Action::Refuse;
        return decideFile(url);
    }
    return Action::Refuse;
}

MessageLinkOpener::Action MessageLinkOpener::open(const QUrl& url)
{
    const Action action = decide(url);
    switch (action) {
    case Action::OpenExternally:
    case Action::OpenFile:
        if (openHandler())
            openHandler()(url);
        else
            DesktopLinks::open(url);
        break;
    case Action::Reveal:
        FileReveal::reveal(url.toLocalFile());
        break;
    case Action::Refuse:
        qCInfo(lcMessageLinkOpener) << "refused to open a link with scheme" << url.scheme();
        break;
    }
    return action;
}

void MessageLinkOpener::setOpenHandlerForTesting(std::function<void(const QUrl&)> handler)
{
    openHandler() = std::move(handler);
}
