#include "design/EffectiveAppearance.h"

#include "app/StoredPreferencesFile.h"
#include "design/ApplicationPalette.h"
#include "platform/DesktopPortal.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QJsonValue>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>

KAVO_LOGGING_CATEGORY(lcEffectiveAppearance, "EffectiveAppearance")

namespace {
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
} // namespace

EffectiveAppearance::EffectiveAppearance(bool watchDesktop, QObject* parent) : QObject(parent)
{
    if (!watchDesktop)
        return;
    m_system = paletteAppearance();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(DesktopPortal::service, DesktopPortal::path, DesktopPortal::settingsInterface,
                    QStringLiteral("SettingChanged"), this,
                    SLOT(portalSettingChanged(QDBusMessage)));
        readPortal();
    }
}

EffectiveAppearance& EffectiveAppearance::shared()
{
    static EffectiveAppearance* instance = [] {
        auto* made = new EffectiveAppearance(true, QCoreApplication::instance());
        made->applyStoredPreference(preferencesFile());
        return made;
    }();
    return *instance;
}

KavoAppearance EffectiveAppearance::appearance() const
{
    return m_forced.value_or(m_system);
}

QString EffectiveAppearance::preferencesFile()
{
    return StoredPreferencesFile::pathIn(QDir::homePath() + QStringLiteral("/.kavo"));
}

void EffectiveAppearance::applyPreference(const QString& theme)
{
    setForcedAppearance(KavoAppearances::fromRawValue(theme));
}

void EffectiveAppearance::applyStoredPreference(const QString& path)
{
    applyPreference(storedPreference(path).value_or(QStringLiteral("system")));
}

std::optional<QString> EffectiveAppearance::storedPreference(const QString& path)
{
    const QJsonValue theme = StoredPreferencesFile::read(path).value(QStringLiteral("theme"));
    if (!theme.isString())
        return std::nullopt;
    return theme.toString();
}

void EffectiveAppearance::setForcedAppearance(std::optional<KavoAppearance> forced)
{
    m_forced = forced;
    emit changed();
}

void EffectiveAppearance::setSystemAppearance(KavoAppearance appearance)
{
    m_system = appearance;
    emit changed();
}

bool EffectiveAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange
        && !m_portalAnswered)
        setSystemAppearance(paletteAppearance());
    return QObject::eventFilter(watched, event);
}

void EffectiveAppearance::readPortal()
{
    // Asynchronous, so a slow or absent portal never holds up the GUI thread.
    QDBusMessage call = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path, DesktopPortal::settingsInterface,
                                                       QStringLiteral("ReadOne"));
    call << kNamespace << kColorScheme;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<QVariant> reply = *finished;
        if (!reply.isError()) {
            applyPortalValue(DesktopPortal::unwrapSetting(reply.value()).toUInt());
            return;
        }
        // Portals before version 2 only have Read().
        QDBusMessage fallback = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path, DesktopPortal::settingsInterface,
                                                               QStringLiteral("Read"));
        fallback << kNamespace << kColorScheme;
        auto* second = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(fallback), this);
        connect(second, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            QDBusPendingReply<QVariant> answer = *done;
            if (answer.isError()) {
                qCDebug(lcEffectiveAppearance, "no appearance portal (%s); following the palette",
                        qUtf8Printable(answer.error().name()));
                return;
            }
            applyPortalValue(DesktopPortal::unwrapSetting(answer.value()).toUInt());
        });
    });
}

void EffectiveAppearance::portalSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() == 3 && arguments[0].toString() == kNamespace && arguments[1].toString() == kColorScheme)
        applyPortalValue(DesktopPortal::unwrapSetting(arguments[2]).toUInt());
}

void EffectiveAppearance::applyPortalValue(uint colorScheme)
{
    // 1 prefers dark, 2 prefers light, 0 states no preference (the palette decides).
    m_portalAnswered = colorScheme == 1 || colorScheme == 2;
    if (colorScheme == 1)
        setSystemAppearance(KavoAppearance::Dark);
    else if (colorScheme == 2)
        setSystemAppearance(KavoAppearance::Light);
    else
        setSystemAppearance(paletteAppearance());
}

KavoAppearance EffectiveAppearance::paletteAppearance()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return KavoAppearance::Light;
    // The desktop's palette: the application's may be Kavo's own appearance by now.
    return ApplicationPalette::appearanceOf(ApplicationPalette::desktopPalette());
}
