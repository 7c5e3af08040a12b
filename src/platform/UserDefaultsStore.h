#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

// The values of one settings file: read when made, saved atomically a moment after the
// last change (a burst of writes costs one save), and saved again on destruction.
// Each value is stored with its type, so bool stays bool and 1 stays an integer.
class UserDefaultsStore
{
public:
    explicit UserDefaultsStore(const QString& filePath);
    ~UserDefaultsStore();
    UserDefaultsStore(const UserDefaultsStore&) = delete;
    UserDefaultsStore& operator=(const UserDefaultsStore&) = delete;

    const QString& filePath() const { return m_filePath; }
    // Where the file as it was is kept when it was damaged at load; empty when it read whole.
    const QString& keptAsidePath() const { return m_keptAsidePath; }

    bool contains(const QString& key) const;
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    QStringList keys() const;

    // Both say whether the stored values changed; an invalid value removes the key.
    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);

    // Writes pending changes now.
    bool sync();

private:
    void load();
    void scheduleSave();

    QString m_filePath;
    QString m_keptAsidePath;
    QHash<QString, QVariant> m_values;
    QTimer m_saveTimer;
    bool m_dirty = false;
};
