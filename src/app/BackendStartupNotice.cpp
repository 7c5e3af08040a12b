#include "app/BackendStartupNotice.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

BackendStartupNotice::BackendStartupNotice(BackendEndpoint* backend, QObject* parent)
    : QObject(parent), m_backend(backend)
{
    if (backend)
        observeEndpointConnection(backend, this, [this] { onConnectionChanged(); });
    onConnectionChanged();
}

namespace {

// A name the backend kept a file under, beside the file in ~/.kavo; empty when none is given.
QString keptName(const QJsonValue& value)
{
    const QString name = value.toString();
    return name.contains(u'/') ? QString() : name;
}

QString databaseText(const QJsonObject& health)
{
    const QString setAside = keptName(health.value(QStringLiteral("database_set_aside_as")));
    if (setAside.isEmpty())
        return {};
    return BackendStartupNotice::tr(
               "Kavo could not read its database, so it started a new one. The old file was kept as ~/.kavo/%1.")
        .arg(setAside);
}

// At most this many settings are named; past it, the last name gives way to a count.
constexpr qsizetype namesShown = 5;
// A name longer than this (a damaged file can hold any) is cut.
constexpr qsizetype longestName = 40;

// A setting's key path as plain words: ["_config_kanban", "columns"] reads "kanban columns".
QString plainSettingName(const QJsonArray& path)
{
    QStringList words;
    for (const QJsonValue& part : path) {
        QString word = part.toString();
        if (word.startsWith(QLatin1String("_config_")))
            word.remove(0, qsizetype(sizeof("_config_") - 1));
        word = word.replace(u'_', u' ').simplified();
        if (!word.isEmpty())
            words << word;
    }
    QString name = words.join(u' ');
    if (name.size() > longestName)
        name = name.left(longestName - 1).trimmed() + QChar(0x2026);
    return name;
}

// The settings the backend left out of a damaged file, named; empty when it names none.
QString notReadText(const QJsonValue& notRead)
{
    QStringList names;
    for (const QJsonValue& path : notRead.toArray())
        if (const QString name = plainSettingName(path.toArray()); !name.isEmpty() && !names.contains(name))
            names << name;
    if (names.isEmpty())
        return {};
    const QString listed = names.size() > namesShown
                               ? BackendStartupNotice::tr("%1 and %2 more")
                                     .arg(names.mid(0, namesShown - 1).join(QStringLiteral(", ")),
                                          QString::number(names.size() - (namesShown - 1)))
                               : names.join(QStringLiteral(", "));
    return names.size() == 1
               ? BackendStartupNotice::tr("This setting could not be read and is back to its default: %1.").arg(listed)
               : BackendStartupNotice::tr("These settings could not be read and are back to their defaults: %1.")
                     .arg(listed);
}

QString preferencesText(const QJsonObject& health)
{
    const QJsonValue damaged = health.value(QStringLiteral("preferences_damaged"));
    if (!damaged.isObject())
        return {};
    const QJsonObject damage = damaged.toObject();
    const bool partlyRead = damage.value(QStringLiteral("partly_read")).toBool();
    QString text = partlyRead ? BackendStartupNotice::tr("The file that keeps Kavo's settings, ~/.kavo/app_prefs.json, "
                                                         "was damaged. What could be read of it is in use.")
                              : BackendStartupNotice::tr("The file that keeps Kavo's settings, ~/.kavo/app_prefs.json, "
                                                         "was damaged and none of it could be read, so Kavo uses its "
                                                         "default settings.");
    if (const QString notRead = partlyRead ? notReadText(damage.value(QStringLiteral("not_read"))) : QString();
        !notRead.isEmpty())
        text += u' ' + notRead;
    const QString kept = keptName(damage.value(QStringLiteral("kept_aside_as")));
    if (!kept.isEmpty())
        text += u' ' + BackendStartupNotice::tr("The file as it was is kept as ~/.kavo/%1.").arg(kept);
    return text;
}

} // namespace

QString BackendStartupNotice::noticeText(const QJsonObject& health)
{
    QStringList paragraphs;
    for (const QString& paragraph : {databaseText(health), preferencesText(health)})
        if (!paragraph.isEmpty())
            paragraphs << paragraph;
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString BackendStartupNotice::noticeTitle(const QJsonObject& health)
{
    const bool database = !databaseText(health).isEmpty();
    const bool preferences = !preferencesText(health).isEmpty();
    if (database && preferences)
        return tr("Some files could not all be read");
    if (preferences)
        return tr("Settings could not all be read");
    return tr("Kavo started with a new database");
}

void BackendStartupNotice::onConnectionChanged()
{
    if (!m_backend || !endpointState(m_backend).isReady())
        return;
    const QString token = endpointAuthToken(m_backend);
    if (token.isEmpty() || token == m_checkedToken)
        return;
    m_checkedToken = token;
    m_task.start([this](CancelToken cancel) { return check(cancel); });
}

QCoro::Task<> BackendStartupNotice::check(CancelToken token)
{
    const QString path = QStringLiteral("health");
    const std::optional<QJsonValue> health =
        co_await token.task(requestBackendJSON(token, m_backend, sharedLoopbackSession(), path));
    const QJsonObject reply = health ? health->toObject() : QJsonObject();
    const QString text = noticeText(reply);
    if (!text.isEmpty() && present)
        present(noticeTitle(reply), text);
    emit checked();
}
