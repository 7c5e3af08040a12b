#pragma once

#include <QByteArray>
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
    // Writes the file's bytes to its path atomically; false, with `error`, when it could not.
    using FileWrite = std::function<bool(const QString& path, const QByteArray& data, QString* error)>;

    // `write` stands in for the disk in tests (one that fails as a full disk does).
    explicit UserDefaults(const QString& filePath, FileWrite write = {});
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
    // Changes not on disk yet: a save still waiting for its moment, or one that failed.
    bool hasUnsavedChanges() const;
    // The last save failed (a full disk) and the changes since are held here only.
    bool lastSaveFailed() const;

    // Calls `handler` on the context's thread whenever `key` changes, until the context goes.
    QMetaObject::Connection observe(const QString& key, const QObject* context, std::function<void()> handler);

    // Emits valueChanged(key) after every change (platform/UserDefaultsNotifier.h).
    UserDefaultsNotifier& notifier() const { return *m_notifier; }

private:
    std::unique_ptr<UserDefaultsNotifier> m_notifier;
    std::unique_ptr<UserDefaultsStore> m_store;
};
