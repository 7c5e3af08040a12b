#include "bridge/CalendarService.h"
#include "text/GraphemeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray contactsFailure(const QString& message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("message"), message}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

QString CalendarService::contactDisplayName(const PimContact& contact)
{
    const QString full = (contact.givenName.trimmed() + u' ' + contact.familyName.trimmed()).trimmed();
    if (!full.isEmpty())
        return full;
    const QString organization = contact.organization.trimmed();
    return organization.isEmpty() ? QStringLiteral("(No name)") : organization;
}

QString CalendarService::contactHint(const PimContact& contact)
{
    const QString organization = contact.organization.trimmed();
    if (!organization.isEmpty())
        return organization;
    const QString family = contact.familyName.trimmed();
    if (!family.isEmpty())
        return GraphemeText::first(family).toUpper() + u'.';
    return {};
}

QCoro::Task<CalendarService::RouteResult> CalendarService::searchContacts(QString query, int limit)
{
    QCoro::Task<Handshake> handshaking = ensureContactsAccess();
    const Handshake handshake = co_await std::move(handshaking);
    if (!handshake.ok)
        co_return RouteResult{"403 Forbidden", contactsAccessDeniedJSON(handshake.errorDescription).toUtf8()};
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return RouteResult{"400 Bad Request", R"({"success":false,"message":"Query q is required"})"};
    const QList<PimContact> matches = PimStore::contactsMatchingName(trimmed);
    QJsonArray rows;
    for (qsizetype i = 0; i < matches.size() && i < limit; ++i) {
        const PimContact& contact = matches[i];
        QJsonArray channels;
        if (!contact.phoneNumbers.isEmpty() || !contact.emailAddresses.isEmpty())
            channels.append(QStringLiteral("imessage"));
        if (!contact.emailAddresses.isEmpty())
            channels.append(QStringLiteral("email"));
        if (channels.isEmpty())
            continue;
        QJsonObject row;
        row.insert(QStringLiteral("id"), contact.identifier);
        row.insert(QStringLiteral("display_name"), contactDisplayName(contact));
        row.insert(QStringLiteral("channels"), channels);
        const QString hint = contactHint(contact);
        if (!hint.isEmpty())
            row.insert(QStringLiteral("hint"), hint);
        rows.append(row);
    }
    QJsonObject reply{{QStringLiteral("success"), true}, {QStringLiteral("contacts"), rows}, {QStringLiteral("count"), int(rows.size())}};
    co_return RouteResult{"200 OK", QJsonDocument(reply).toJson(QJsonDocument::Compact)};
}

QCoro::Task<CalendarService::RouteResult> CalendarService::contactHandle(QString identifier, QString channel)
{
    QCoro::Task<Handshake> handshaking = ensureContactsAccess();
    const Handshake handshake = co_await std::move(handshaking);
    if (!handshake.ok)
        co_return RouteResult{"403 Forbidden", contactsAccessDeniedJSON(handshake.errorDescription).toUtf8()};
    const QString id = identifier.trimmed();
    const QString wanted = channel.trimmed().toLower();
    if (id.isEmpty())
        co_return RouteResult{"400 Bad Request", R"({"success":false,"message":"Contact id is required"})"};
    if (wanted != QLatin1String("imessage") && wanted != QLatin1String("email") && wanted != QLatin1String("phone"))
        co_return RouteResult{"400 Bad Request", R"({"success":false,"message":"channel must be imessage, email, or phone"})"};
    const std::optional<PimContact> contact = PimStore::contact(id);
    if (!contact)
        co_return RouteResult{"404 Not Found", R"({"success":false,"message":"Contact not found"})"};
    QString handle;
    if (wanted == QLatin1String("phone"))
        handle = contact->phoneNumbers.value(0);
    else if (wanted == QLatin1String("email"))
        handle = contact->emailAddresses.value(0);
    else
        handle = contact->phoneNumbers.value(0);
    if (wanted == QLatin1String("imessage") && contact->phoneNumbers.isEmpty())
        handle = contact->emailAddresses.value(0);
    handle = handle.trimmed();
    if (handle.isEmpty())
        co_return RouteResult{"404 Not Found", contactsFailure(QStringLiteral("No ") + wanted + QStringLiteral(" handle for that contact"))};
    QJsonObject reply{{QStringLiteral("success"), true},
                      {QStringLiteral("handle"), handle},
                      {QStringLiteral("display_name"), contactDisplayName(*contact)},
                      {QStringLiteral("channel"), wanted}};
    co_return RouteResult{"200 OK", QJsonDocument(reply).toJson(QJsonDocument::Compact)};
}
