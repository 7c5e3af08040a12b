#include "platform/UserDefaults.h"

#include "platform/UserDefaultsNotifier.h"
#include "platform/UserDefaultsStore.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QStandardPaths>

#include <utility>

UserDefaults::UserDefaults(const QString& filePath, FileWrite write)
    : m_notifier(std::make_unique<UserDefaultsNotifier>())
    , m_store(std::make_unique<UserDefaultsStore>(filePath, std::move(write)))
{
    m_store->setSaveEnded([notifier = m_notifier.get()] { emit notifier->saveEnded(); });
}

// The store saves what is pending as it goes.
UserDefaults::~UserDefaults() = default;

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + "/kavo/user-defaults.json";
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* instance = [] {
        auto* defaults = new UserDefaults(standardFilePath());
        // Lives as long as the application object, gone among its children in the order it
        // came; flushed when the application quits.
        if (auto* app = QCoreApplication::instance()) {
            auto* lifetime = new QObject(app);
            QObject::connect(app, &QCoreApplication::aboutToQuit, lifetime, [defaults] { defaults->sync(); });
            QObject::connect(lifetime, &QObject::destroyed, [defaults] { delete defaults; });
        }
        return defaults;
    }();
    return *instance;
}

QString UserDefaults::filePath() const
{
    return m_store->filePath();
}

QString UserDefaults::keptAsidePath() const
{
    return m_store->keptAsidePath();
}

bool UserDefaults::contains(const QString& key) const
{
    return m_store->contains(key);
}

QVariant UserDefaults::value(const QString& key, const QVariant& fallback) const
{
    return m_store->value(key, fallback);
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    if (m_store->setValue(key, value))
        emit m_notifier->valueChanged(key);
}

void UserDefaults::remove(const QString& key)
{
    if (m_store->remove(key))
        emit m_notifier->valueChanged(key);
}

QStringList UserDefaults::keys() const
{
    return m_store->keys();
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const
{
    const auto v = m_store->value(key);
    return v.isValid() ? v.toBool() : fallback;
}

qint64 UserDefaults::integerValue(const QString& key, qint64 fallback) const
{
    const auto v = m_store->value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : fallback;
}

double UserDefaults::doubleValue(const QString& key, double fallback) const
{
    const auto v = m_store->value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

QString UserDefaults::stringValue(const QString& key, const QString& fallback) const
{
    const auto v = m_store->value(key);
    return v.metaType().id() == QMetaType::QString ? v.toString() : fallback;
}

QMetaObject::Connection UserDefaults::observe(const QString& key, const QObject* context, std::function<void()> handler)
{
    return QObject::connect(m_notifier.get(), &UserDefaultsNotifier::valueChanged, context,
                            [key, handler = std::move(handler)](const QString& changed) {
                                if (changed == key)
                                    handler();
                            });
}

bool UserDefaults::sync()
{
    return m_store->sync();
}

bool UserDefaults::hasUnsavedChanges() const
{
    return m_store->hasUnsavedChanges();
}

bool UserDefaults::lastSaveFailed() const
{
    return m_store->lastSaveFailed();
}
