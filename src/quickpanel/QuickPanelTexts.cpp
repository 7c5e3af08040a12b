#include "quickpanel/QuickPanelTexts.h"

#include "platform/JsonMembers.h"

#include <QJsonObject>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>

namespace QuickPanelTexts {

QString sendErrorText(const std::optional<QByteArray>& body, int statusCode)
{
    if (body) {
        if (const std::optional<QJsonObject> object = jsonObjectOf(*body)) {
            const QJsonValue message = object->value(QStringLiteral("message"));
            if (message.isString() && !message.toString().trimmed().isEmpty())
                return message.toString();
            const QJsonValue error = object->value(QStringLiteral("error"));
            if (error.isString() && error.toString() == QLatin1String("thread_busy"))
                return threadBusy;
            if (error.isString() && error.toString() == QLatin1String("edit_expired"))
                return QStringLiteral("Edit session expired. Choose Edit again and resend.");
        }
    }
    if (statusCode == 413)
        return QStringLiteral("File too large");
    if (statusCode == 409)
        return threadBusy;
    return failedToSend;
}

bool refusedAsErased(const std::optional<QByteArray>& body, int statusCode)
{
    if (statusCode != 410 || !body)
        return false;
    const std::optional<QJsonObject> object = jsonObjectOf(*body);
    return object && object->value(QStringLiteral("error")).toString() == QLatin1String("conversation_erased");
}

QString connectionStatusDisplay(const QString& connectionStatus)
{
    const QString trimmed = connectionStatus.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QSet<QString> ownConnectionTexts{
        backendUnavailable,
        reconnecting,
        failedToSend,
        QStringLiteral("Auth failed (stream)"),
        QStringLiteral("Auth failed (history)"),
        QStringLiteral("Backend error (stream)"),
        QStringLiteral("Backend error (history)"),
    };
    if (!ownConnectionTexts.contains(trimmed))
        return trimmed;
    const QString lower = trimmed.toLower();
    if (lower.contains(QLatin1String("reconnecting")))
        return QStringLiteral("Reconnecting");
    if (lower.contains(QLatin1String("auth")))
        return QStringLiteral("Auth issue");
    if (lower.contains(QLatin1String("backend error")) || lower.contains(QLatin1String("failed"))
        || lower.contains(QLatin1String("unavailable")))
        return QStringLiteral("Unavailable");
    return trimmed;
}

StatusTone connectionStatusTone(const QString& connectionStatus)
{
    const QString lower = connectionStatus.toLower();
    if (lower.contains(QLatin1String("reconnecting")))
        return StatusTone::yellow;
    if (lower.contains(QLatin1String("auth")))
        return StatusTone::orange;
    for (const char* word : {"error", "unavailable", "could not", "failed"}) {
        if (lower.contains(QLatin1String(word)))
            return StatusTone::red;
    }
    return StatusTone::secondary;
}

QString cleanQuickReplyText(const QString& text)
{
    QString cleaned = text;
    cleaned.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static const QRegularExpression gluedLabel(QStringLiteral("(\\*\\*[^*\\n]+:\\*\\*)(\\S)"));
    cleaned.replace(gluedLabel, QStringLiteral("\\1\n\\2"));
    return cleaned;
}

QString quickToolVerb(const std::optional<QString>& toolName)
{
    QString name = toolName.value_or(QStringLiteral("tool"));
    name.replace(u'_', u' ');
    name = name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Working\u2026");
    QString label = name.left(1).toUpper() + name.mid(1).toLower();
    if (!label.endsWith(u'\u2026'))
        label += u'\u2026';
    return label;
}

QString commandHelpText()
{
    const QString captureKeys = QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText);
    return QStringLiteral("**Commands**\n\n")
           + QStringLiteral("\u2022 **/new** \u2014 Start a fresh thread (this one is filed first).\n")
           + QStringLiteral("\u2022 **/help** \u2014 Show this list.\n")
           + QStringLiteral("\u2022 **/note** \u2014 Save to **Vault \u2192 All Notes** (add text after a space, or send with "
                            "pasted/dropped images).\n")
           + QStringLiteral("\u2022 **/capture** \u2014 Save to Zodiziz Uziva or the project in the menu; optional "
                            "`project:\"Name\"` and `#tags`. **")
           + captureKeys + QStringLiteral("** uses the same destination.\n")
           + QStringLiteral("\u2022 **/kanban** \u2014 Add a task to the durable Kanban board (`/kanban <title>`); manage "
                            "tasks from **View \u2192 Kanban Board**.\n")
           + QStringLiteral("\u2022 **Mesh** \u2014 With attachments, say who should receive (e.g. \u201csend to Kitchen "
                            "computer\u201d).");
}

QString composerHintText(bool hasCaptureNotice, bool hasStatus, int attachmentCount, bool hasText)
{
    if (hasCaptureNotice || hasStatus)
        return {};
    if (attachmentCount > 0) {
        return QStringLiteral("%1 file(s) ready \u2014 Send adds to chat; \u201csend to \u2026\u201d or /mesh-send sends over Mesh.")
            .arg(attachmentCount);
    }
    if (hasText)
        return {};
    return QStringLiteral("Tip: /new \u2014 new thread. /help \u2014 all commands. Mic = dictation; red circle = record audio.");
}

} // namespace QuickPanelTexts
