#include "platform/PortalGlobalShortcuts.h"

#include "platform/DesktopPortal.h"
#include "platform/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QHash>
#include <QList>
#include <QStringList>

namespace {

const QString kGlobalShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcutEntry
{
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcutEntry)

PortalGlobalShortcuts& PortalGlobalShortcuts::shared()
{
    static auto* instance = new PortalGlobalShortcuts(QDBusConnection::sessionBus());
    return *instance;
}

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    qDBusRegisterMetaType<PortalShortcutEntry>();
    qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
    m_bus.connect(DesktopPortal::service, DesktopPortal::path, kGlobalShortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() = default;

QString PortalGlobalShortcuts::triggerText(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    static const QHash<int, QString> named{
        {Qt::Key_Space, QStringLiteral("space")},   {Qt::Key_Return, QStringLiteral("Return")},
        {Qt::Key_Tab, QStringLiteral("Tab")},       {Qt::Key_Escape, QStringLiteral("Escape")},
    };
    QString name = named.value(key);
    if (name.isEmpty() && ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)))
        name = QChar(key).toLower();
    if (name.isEmpty())
        return QString();
    QStringList pieces;
    if (modifiers & Qt::ControlModifier)
        pieces << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        pieces << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        pieces << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        pieces << QStringLiteral("LOGO");
    pieces << name;
    return pieces.join(QLatin1Char('+'));
}

void PortalGlobalShortcuts::bind(const QString& id, const QString& description, const QString& trigger)
{
    m_wanted.insert(id, {description, trigger});
    m_bindTask.start([this](CancelToken token) { return bindAll(token); });
}

void PortalGlobalShortcuts::unbind(const QString& id)
{
    if (!m_wanted.remove(id))
        return;
    m_bound.remove(id);
    m_bindTask.start([this](CancelToken token) { return bindAll(token); });
}

void PortalGlobalShortcuts::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&)
{
    if (session.path() == m_session && m_bound.value(id))
        emit activated(id);
}

QCoro::Task<bool> PortalGlobalShortcuts::ensureSession(CancelToken token)
{
    if (!m_session.isEmpty())
        co_return true;
    if (!m_bus.isConnected())
        co_return false;
    PortalRequest request(m_bus);
    QDBusMessage call = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path,
                                                       kGlobalShortcutsInterface, QStringLiteral("CreateSession"));
    const QVariantMap options{{QStringLiteral("handle_token"), request.handleToken()},
                              {QStringLiteral("session_handle_token"), request.handleToken()}};
    call << options;
    QCoro::Task<bool> asked = request.run(token, call);
    const bool granted = co_await token.task(std::move(asked));
    if (!granted)
        co_return false;
    const QVariant handle = request.results().value(QStringLiteral("session_handle"));
    if (handle.canConvert<QDBusObjectPath>())
        m_session = handle.value<QDBusObjectPath>().path();
    else
        m_session = handle.toString();
    co_return !m_session.isEmpty();
}

QCoro::Task<> PortalGlobalShortcuts::bindAll(CancelToken token)
{
    const QStringList ids = m_wanted.keys();
    QCoro::Task<bool> opening = ensureSession(token);
    bool ok = co_await token.task(std::move(opening));
    if (ok) {
        QList<PortalShortcutEntry> entries;
        for (auto wanted = m_wanted.constBegin(); wanted != m_wanted.constEnd(); ++wanted) {
            entries.append({wanted.key(),
                            {{QStringLiteral("description"), wanted->description},
                             {QStringLiteral("preferred_trigger"), wanted->trigger}}});
        }
        PortalRequest request(m_bus);
        QDBusMessage call = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path,
                                                           kGlobalShortcutsInterface, QStringLiteral("BindShortcuts"));
        call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(entries) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), request.handleToken()}};
        QCoro::Task<bool> binding = request.run(token, call);
        ok = co_await token.task(std::move(binding));
        // Only the shortcuts the portal says it bound count as bound.
        QStringList taken;
        const QDBusArgument shortcuts = request.results().value(QStringLiteral("shortcuts")).value<QDBusArgument>();
        if (ok && shortcuts.currentType() == QDBusArgument::ArrayType) {
            QList<PortalShortcutEntry> answered;
            shortcuts >> answered;
            for (const PortalShortcutEntry& entry : std::as_const(answered))
                taken << entry.id;
        }
        for (const QString& id : ids)
            m_bound.insert(id, ok && taken.contains(id));
    } else {
        for (const QString& id : ids)
            m_bound.insert(id, false);
    }
    for (const QString& id : ids)
        emit bound(id, m_bound.value(id));
}
