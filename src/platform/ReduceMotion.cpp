#include "platform/ReduceMotion.h"

#include "platform/DesktopPortal.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

KAVO_LOGGING_CATEGORY(lcReduceMotion, "ReduceMotion")

namespace {


struct KnownSetting
{
    QString settingNamespace;
    QString key;
};

const KnownSetting kSettings[3] = {
    {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion")},
    {QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")},
    {QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor")},
};

int settingIndex(const QString& settingNamespace, const QString& key)
{
    for (int i = 0; i < 3; ++i)
        if (kSettings[i].settingNamespace == settingNamespace && kSettings[i].key == key)
            return i;
    return -1;
}


} // namespace

ReduceMotion& ReduceMotion::shared()
{
    static ReduceMotion* instance = [] {
        auto* reader = new ReduceMotion(QCoreApplication::instance());
        reader->start();
        return reader;
    }();
    return *instance;
}

bool ReduceMotion::isEnabled()
{
    return shared().enabled();
}

ReduceMotion::ReduceMotion(QObject* parent)
    : QObject(parent)
{
}

bool ReduceMotion::enabled() const
{
    return m_enabled;
}

void ReduceMotion::start()
{
    if (m_started)
        return;
    m_started = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcReduceMotion) << "no session bus; reduce motion stays off";
        return;
    }
    bus.connect(DesktopPortal::service, DesktopPortal::path, DesktopPortal::settingsInterface,
                QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    for (const KnownSetting& setting : kSettings)
        readSetting(setting.settingNamespace, setting.key);
}

void ReduceMotion::readSetting(const QString& settingNamespace, const QString& key)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path, DesktopPortal::settingsInterface,
                                       QStringLiteral("Read"));
    message << settingNamespace << key;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, settingNamespace, key](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            qCDebug(lcReduceMotion) << "portal setting unavailable:" << settingNamespace << key;
            return;
        }
        applySetting(settingNamespace, key, reply.value().variant());
    });
}

void ReduceMotion::onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value)
{
    applySetting(settingNamespace, key, value.variant());
}

std::optional<bool> ReduceMotion::reduceMotionFromSetting(const QString& settingNamespace, const QString& key,
                                                          const QVariant& rawValue)
{
    const int index = settingIndex(settingNamespace, key);
    const QVariant value = DesktopPortal::unwrapSetting(rawValue);
    bool ok = false;
    switch (index) {
    case 0: {
        // 0 = no preference, 1 = reduce.
        const uint v = value.toUInt(&ok);
        if (!ok || value.metaType() == QMetaType::fromType<QString>())
            return std::nullopt;
        return v == 1;
    }
    case 1:
        if (value.metaType() != QMetaType::fromType<bool>())
            return std::nullopt;
        return !value.toBool();
    case 2: {
        if (value.metaType() == QMetaType::fromType<bool>())
            return std::nullopt;
        const double factor = value.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return factor <= 0.0;
    }
    default:
        return std::nullopt;
    }
}

bool ReduceMotion::applySetting(const QString& settingNamespace, const QString& key, const QVariant& value)
{
    const int index = settingIndex(settingNamespace, key);
    if (index < 0)
        return false;
    m_values[index] = reduceMotionFromSetting(settingNamespace, key, value);
    update();
    return true;
}

void ReduceMotion::setOverride(std::optional<bool> value)
{
    m_override = value;
    update();
}

void ReduceMotion::update()
{
    bool enabled = false;
    if (m_override) {
        enabled = *m_override;
    } else {
        for (const auto& value : m_values) {
            if (value) {
                enabled = *value;
                break;
            }
        }
    }
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
}
