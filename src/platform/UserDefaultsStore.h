#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>

// The values of one settings file: read when made, saved atomically a moment after the
// last change (a burst of writes costs one save), and saved again on destruction.
// Each value is stored with its type, so bool stays bool and 1 stays an integer.
class UserDefaultsStore
{
public:
    // Writes the file's bytes atomically; false, with the error, when it could not.
    using FileWrite = std::function<bool(const QString& path, const QByteArray& data, QString* error)>;

    // Without `write`, the file is written through writePrivateFileAtomically.
    explicit UserDefaultsStore(const QString& filePath, FileWrite write = {});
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

    // Writes pending changes now; a save that failed is tried again.
    bool sync();
    bool hasUnsavedChanges() const { return m_dirty; }
    bool lastSaveFailed() const { return m_saveFailed; }
    // Called after each write of the file, whether it went through or failed.
    void setSaveEnded(std::function<void()> ended) { m_saveEnded = std::move(ended); }

private:
    void load();
    void scheduleSave();

    QString m_filePath;
    FileWrite m_write;
    QString m_keptAsidePath;
    QHash<QString, QVariant> m_values;
    QTimer m_saveTimer;
    std::function<void()> m_saveEnded;
    bool m_dirty = false;
    bool m_saveFailed = false;
};
