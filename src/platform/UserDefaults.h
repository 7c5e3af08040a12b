#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;
class UserDefaultsNotifier;
class UserDefaultsStore;

// Typed key-value store for the application's own settings, kept in one JSON file.
// Values keep their type across restarts (bool stays bool, 1 stays int, 1.0 stays double),
// keys may contain any character. Writes are coalesced and saved atomically.
// The values and their saving live in UserDefaultsStore and the change signal in
// UserDefaultsNotifier, so this header, which most sources include, stays small and signal-free.
class UserDefaults
{
public:
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's store under the user's config folder (created on first use).
    static UserDefaults& standard();
    static QString standardFilePath();

    QString filePath() const;
    // Where the settings file as it was is kept when it was damaged at load; empty when it read whole.
    QString keptAsidePath() const;

    bool contains(const QString& key) const;
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    QStringList keys() const;

    bool boolValue(const QString& key, bool fallback = false) const;
    qint64 integerValue(const QString& key, qint64 fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0.0) const;
    QString stringValue(const QString& key, const QString& fallback = {}) const;

    // Writes pending changes now. Also happens shortly after each change and on destruction.
    bool sync();

    // Calls `handler` on the context's thread whenever `key` changes, until the context goes.
    QMetaObject::Connection observe(const QString& key, const QObject* context, std::function<void()> handler);

    // Emits valueChanged(key) after every change (platform/UserDefaultsNotifier.h).
    UserDefaultsNotifier& notifier() const { return *m_notifier; }

private:
    std::unique_ptr<UserDefaultsNotifier> m_notifier;
    std::unique_ptr<UserDefaultsStore> m_store;
};
