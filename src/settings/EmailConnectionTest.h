#pragma once

#include "settings/EmailPrefsAccount.h"

#include <QJsonObject>
#include <QString>

struct BackendReply;

// The account sheet's "Test Connection": the body sent to "preferences/email/test" and the
// verdict shown in the "Email Test" alert.
namespace EmailConnectionTest {

inline const QString kPath = QStringLiteral("preferences/email/test");

// Trimmed host and user, the port as typed (993 when it does not parse; no range check), and
// "password" only when the trimmed password is not empty.
QJsonObject requestBody(const EmailAccountDraft& draft);
// "Connection successful.", the reply's "error", "Unknown error." or "Request failed."; the
// HTTP status is not consulted.
QString verdict(const BackendReply& reply);

} // namespace EmailConnectionTest
