#include "window/LaunchRequests.h"

#include "app/AppDelegate.h"
#include "window/AppIntents.h"
#include "window/KavoApp.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QUrl>

namespace {

const QString kSendTextKind = QStringLiteral("send-text");
const QString kURLKind = QStringLiteral("url");
const QString kAskKind = QStringLiteral("ask");
const QString kQuickCaptureKind = QStringLiteral("quick-capture");
const QString kOpenInboxKind = QStringLiteral("open-inbox");

// Far beyond any text the entries keep (they cut to their own limits); refuses floods.
constexpr qsizetype kMaxLaunchValueUnits = 256 * 1024;
constexpr qsizetype kMaxLaunchURLUnits = 8 * 1024;
constexpr qsizetype kMaxLaunchPairs = 64;

bool isKavoSchemeURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("kavo") || scheme == QLatin1String("kavo-app"));
}

} // namespace

void LaunchRequests::addOptions(QCommandLineParser& parser)
{
    parser.addOption({kSendTextKind, QStringLiteral("Send text to Kavo."), QStringLiteral("text")});
    parser.addOption({kAskKind, QStringLiteral("Ask Kavo in the quick panel; the arguments are the prompt.")});
    parser.addOption({kQuickCaptureKind, QStringLiteral("Quick Capture to Kavo."), QStringLiteral("text")});
    parser.addOption({kOpenInboxKind, QStringLiteral("Open Kavo Inbox.")});
    // Optional: the usage line (and the manual's synopsis) shows it in brackets.
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("A kavo:// or kavo-app:// URL to open."),
                                 QStringLiteral("[url]"));
}

QStringList LaunchRequests::fromCommandLine(const QCommandLineParser& parser)
{
    QStringList requests;
    if (parser.isSet(kSendTextKind))
        requests << kSendTextKind << parser.value(kSendTextKind);
    if (parser.isSet(kQuickCaptureKind))
        requests << kQuickCaptureKind << parser.value(kQuickCaptureKind);
    if (parser.isSet(kOpenInboxKind))
        requests << kOpenInboxKind << QString();
    if (parser.isSet(kAskKind)) {
        requests << kAskKind << parser.positionalArguments().join(QLatin1Char(' '));
        return requests;
    }
    for (const QString& argument : parser.positionalArguments())
        requests << kURLKind << argument;
    return requests;
}

QStringList LaunchRequests::accepted(const QStringList& requests)
{
    QStringList kept;
    if (requests.size() % 2 != 0 || requests.size() > 2 * kMaxLaunchPairs)
        return kept;
    for (qsizetype i = 0; i + 1 < requests.size(); i += 2) {
        const QString& kind = requests[i];
        const QString& value = requests[i + 1];
        bool ok = false;
        if (kind == kSendTextKind || kind == kAskKind || kind == kQuickCaptureKind)
            ok = value.size() <= kMaxLaunchValueUnits;
        else if (kind == kOpenInboxKind)
            ok = value.isEmpty();
        else if (kind == kURLKind)
            ok = value.size() <= kMaxLaunchURLUnits && isKavoSchemeURL(value);
        if (ok)
            kept << kind << value;
    }
    return kept;
}

QStringList LaunchRequests::refusedArguments(const QStringList& requests)
{
    QStringList refused;
    for (qsizetype i = 0; i + 1 < requests.size(); i += 2) {
        if (requests[i] == kURLKind && accepted({requests[i], requests[i + 1]}).isEmpty())
            refused << requests[i + 1];
    }
    return refused;
}

QString LaunchRequests::refusalLine(const QString& argument)
{
    return QStringLiteral("Kavo does not open %1: it opens only kavo:// and kavo-app:// links.").arg(argument);
}

void LaunchRequests::deliver(KavoApp& kavo, const QStringList& requests)
{
    const QStringList pairs = accepted(requests);
    QList<QUrl> urls;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        const QString& kind = pairs[i];
        const QString& value = pairs[i + 1];
        if (kind == kSendTextKind) {
            kavo.appDelegate()->sendTextToKavo(value);
        } else if (kind == kURLKind) {
            urls << QUrl(value, QUrl::StrictMode);
        } else if (kind == kAskKind) {
            const AskKavoIntent intent{value};
            kavo.whenObserversReady([intent] { intent.perform(); });
        } else if (kind == kQuickCaptureKind) {
            const QuickCaptureIntent intent{value};
            kavo.whenObserversReady([intent] { intent.perform(); });
        } else if (kind == kOpenInboxKind) {
            kavo.whenObserversReady([] { OpenProactiveInboxIntent{}.perform(); });
        }
    }
    if (!urls.isEmpty())
        kavo.appDelegate()->openURLs(urls);
}

void LaunchRequests::handOver(KavoApp& kavo, const QStringList& requests)
{
    if (accepted(requests).isEmpty()) {
        kavo.presentMainWindow();
        return;
    }
    deliver(kavo, requests);
}
