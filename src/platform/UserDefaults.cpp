#include "platform/UserDefaults.h"

#include "platform/UserDefaultsStore.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QStandardPaths>

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_store(std::make_unique<UserDefaultsStore>(filePath))
{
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
        // Lives as long as the application object; flushed when it goes.
        if (auto* app = QCoreApplication::instance()) {
            defaults->setParent(app);
            QObject::connect(app, &QCoreApplication::aboutToQuit, defaults, &UserDefaults::sync);
        }
        return defaults;
    }();
    return *instance;
}

QString UserDefaults::filePath() const
{
    return m_store->filePath();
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
        emit valueChanged(key);
}

void UserDefaults::remove(const QString& key)
{
    if (m_store->remove(key))
        emit valueChanged(key);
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

bool UserDefaults::sync()
{
    return m_store->sync();
}
