#include "settings/EmailConnectionTest.h"

#include "app/BackendReply.h"
#include "platform/JsonMembers.h"

#include <QJsonValue>

namespace EmailConnectionTest {

QJsonObject requestBody(const EmailAccountDraft& draft)
{
    QJsonObject body{
        {QStringLiteral("account_id"), draft.id},
        {QStringLiteral("imap_host"), EmailAccountRules::trimmedText(draft.imapHost)},
        {QStringLiteral("imap_port"), EmailAccountRules::portFromText(draft.imapPort)},
        {QStringLiteral("imap_user"), EmailAccountRules::trimmedText(draft.imapUser)},
    };
    const QString password = EmailAccountRules::trimmedText(draft.password);
    if (!password.isEmpty())
        body.insert(QStringLiteral("password"), password);
    return body;
}

QString verdict(const BackendReply& reply)
{
    const auto text = EmailAccountRules::paneText;
    if (!reply.status || !reply.data)
        return text("Request failed.");
    const std::optional<QJsonObject> object = jsonObjectOf(*reply.data);
    if (!object)
        return text("Request failed.");
    const QJsonValue ok = object->value(QStringLiteral("ok"));
    if (ok.isBool() && ok.toBool())
        return text("Connection successful.");
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (error.isString())
        return error.toString();
    return text("Unknown error.");
}

} // namespace EmailConnectionTest
