#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>

class UserDefaultsStore;

// Typed key-value store for the application's own settings, kept in one JSON file.
// Values keep their type across restarts (bool stays bool, 1 stays int, 1.0 stays double),
// keys may contain any character. Writes are coalesced and saved atomically.
// The values and their saving live in UserDefaultsStore, so this header stays small.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The application's store under the user's config folder (created on first use).
    static UserDefaults& standard();
    static QString standardFilePath();

    QString filePath() const;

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

    // Calls `handler` on the context's thread whenever `key` changes.
    template<typename Handler>
    QMetaObject::Connection observe(const QString& key, const QObject* context, Handler handler)
    {
        return connect(this, &UserDefaults::valueChanged, context,
                       [key, handler = std::move(handler)](const QString& changed) {
                           if (changed == key)
                               handler();
                       });
    }

signals:
    void valueChanged(const QString& key);

private:
    std::unique_ptr<UserDefaultsStore> m_store;
};
