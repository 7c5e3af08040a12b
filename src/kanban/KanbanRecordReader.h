#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the members of one kanban record: an absent or null key gives the default, a key of
// another JSON type marks the record failed and remembers the first key at fault.
class KanbanRecordReader
{
public:
    explicit KanbanRecordReader(QJsonObject object) : m_object(std::move(object)) {}

    QString text(const QString& key, const QString& fallback = {});
    std::optional<QString> optionalText(const QString& key);
    qint64 integer(const QString& key, qint64 fallback);
    std::optional<qint64> optionalInteger(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    bool boolean(const QString& key, bool fallback);
    QStringList textList(const QString& key);
    QJsonObject object(const QString& key);

    bool failed() const { return m_failedKey.has_value(); }
    // "invalid value for key \"priority\"" style text for the first failure.
    QString errorText() const;
    void failMissing(const QString& key);

private:
    void fail(const QString& key);

    QJsonObject m_object;
    std::optional<QString> m_failedKey;
    bool m_missing = false;
};
