#include "chat/approvals/ApprovalTextRules.h"

#include "chat/approvals/ShownCommand.h"

#include "text/GraphemeText.h"
#include "text/SecretRedaction.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QStringView>

#include <cmath>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kPreviewLineLimit = 400;
constexpr qsizetype kPreviewLimit = 4000;
constexpr int kElidedMax = 9999;

bool isControlOrFormat(char32_t scalar)
{
    const QChar::Category category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// A single-scalar character that is a control or format character.
bool isLoneControlOrFormat(const QString& character)
{
    const QList<uint> scalars = character.toUcs4();
    return scalars.size() == 1 && isControlOrFormat(scalars.first());
}

QString trimmedAll(const QString& text)
{
    // QString::trimmed covers white space and line breaks alike.
    return text.trimmed();
}

// The whole part of a JSON number, or nothing for anything that is not a number.
std::optional<double> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return std::trunc(number);
}

} // namespace

QString visibleCommandText(const QString& command)
{
    return shownCommand(command).text();
}

QString shownCommandText(const QString& command, const QList<CommandSecret>& secrets)
{
    return shownCommand(command, secrets).text();
}

QString visibleControlText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t scalar = QChar::surrogateToUcs4(unit, text.at(i + 1));
            if (isControlOrFormat(scalar)) {
                shown += codePointMark(scalar);
            } else {
                shown += unit;
                shown += text.at(i + 1);
            }
            ++i;
            continue;
        }
        const QChar::Category category = unit.category();
        const bool keeps = unit == QLatin1Char('\n') || unit == QLatin1Char('\t');
        if (!keeps
            && (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate
                || category == QChar::Separator_Line || category == QChar::Separator_Paragraph))
            shown += codePointMark(unit.unicode());
        else
            shown += unit;
    }
    return shown;
}

QString visibleControlLine(const QString& text)
{
    return joinedOnOneLine(visibleControlText(text).split(QLatin1Char('\n')));
}

QString cleanedDetailText(const QString& text)
{
    QString replaced;
    replaced.reserve(text.size());
    for (const QString& character : GraphemeText::characters(text))
        replaced += isLoneControlOrFormat(character) ? QStringLiteral(" ") : character;

    // Every white-space scalar separates, also inside a cluster such as "\r\n".
    QStringList pieces;
    QString current;
    for (const uint scalar : replaced.toUcs4()) {
        if (QChar::isSpace(scalar)) {
            if (!current.isEmpty())
                pieces << std::exchange(current, QString());
            continue;
        }
        const char32_t c = scalar;
        current += QString::fromUcs4(&c, 1);
    }
    if (!current.isEmpty())
        pieces << current;
    return pieces.join(QLatin1Char(' '));
}

QString cappedDetailText(const QString& text, qsizetype limit)
{
    if (limit <= 0)
        return QString();
    if (GraphemeText::count(text) <= limit)
        return text;
    return GraphemeText::left(text, limit - 1) + QChar(0x2026);
}

QString sanitizedDetailText(const std::optional<QString>& text, qsizetype limit)
{
    if (!text)
        return QStringLiteral("");
    return cappedDetailText(cleanedDetailText(*text), limit);
}

QString shownDetailText(const std::optional<QString>& text, qsizetype limit)
{
    if (!text)
        return QStringLiteral("");
    return cappedDetailText(redactedSecrets(cleanedDetailText(*text)), limit);
}

QString sanitizedPreviewText(const std::optional<QString>& text, bool redact)
{
    if (!text)
        return QStringLiteral("");
    const QString source = redact ? redactedSecrets(*text) : *text;
    // Split at each line feed that is not part of "\r\n" (that pair is one character).
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source.at(i) == QLatin1Char('\n') && !(i > 0 && source.at(i - 1) == QLatin1Char('\r'))) {
            lines << source.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << source.mid(start);
    for (QString& line : lines)
        line = redact ? shownDetailText(line, kPreviewLineLimit) : sanitizedDetailText(line, kPreviewLineLimit);
    QString joined = trimmedAll(lines.join(QLatin1Char('\n')));
    if (GraphemeText::count(joined) > kPreviewLimit)
        joined = GraphemeText::left(joined, kPreviewLimit) + QStringLiteral("\n\u2026");
    return joined;
}

int elidedCount(const QJsonValue& value)
{
    const std::optional<double> number = wholeNumber(value);
    if (!number)
        return 0;
    return static_cast<int>(std::clamp(*number, 0.0, double(kElidedMax)));
}

QString normalizedConfirmKind(const std::optional<QString>& kind)
{
    if (!kind)
        return QStringLiteral("shell");
    QString word = *kind;
    word.remove(QChar(0));
    word = trimmedAll(word).toLower();
    static const QStringList known = {QStringLiteral("applescript"), QStringLiteral("setting_change"),
                                      QStringLiteral("host_fix"), QStringLiteral("file_mutation"),
                                      QStringLiteral("document_change")};
    if (known.contains(word))
        return word;
    return QStringLiteral("shell");
}

QString confirmKindTitle(const std::optional<QString>& kind)
{
    if (kind == u"applescript")
        return QStringLiteral("App Control");
    if (kind == u"setting_change")
        return QStringLiteral("Change a Setting");
    if (kind == u"host_fix")
        return QStringLiteral("Repair");
    if (kind == u"file_mutation")
        return QStringLiteral("Change Files");
    if (kind == u"document_change")
        return QStringLiteral("Change Documents");
    return QStringLiteral("Shell Command");
}

bool parseAllowCache(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String: {
        const QString word = trimmedAll(value.toString()).toLower();
        return word == u"1" || word == u"true" || word == u"yes" || word == u"on";
    }
    default:
        // Absent, null, arrays and objects: no timed approval.
        return false;
    }
}

QString shellConfirmMessage(const QString& command, const std::optional<QString>& description, bool isAppleScript,
                            const QList<CommandSecret>& secrets)
{
    QStringList parts;
    // One cleaned line: a description cannot draw a command section of its own.
    const QString said = description ? redactedSecrets(cleanedDetailText(*description)) : QString();
    if (!said.isEmpty())
        parts << QStringLiteral("What the assistant says this does:\n") + said;
    // A command of white space alone says nothing.
    if (!command.trimmed().isEmpty())
        parts << (isAppleScript ? QStringLiteral("Script:") : QStringLiteral("Command:")) + QLatin1Char('\n')
                + shownCommandText(command, secrets);
    if (parts.isEmpty()) {
        if (isAppleScript)
            return QStringLiteral("An app control script is requesting permission to control an app.");
        return QStringLiteral("A shell command is requesting execution.");
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString approvalAskerText(const QString& threadID, const QString& taskID, const QString& taskTitle,
                          const std::optional<QString>& conversationTitle)
{
    constexpr qsizetype kNameLimit = 80;
    const auto quoted = [](const QString& name) {
        return QStringLiteral("\u201C") + cappedDetailText(cleanedDetailText(name), kNameLimit) + QStringLiteral("\u201D");
    };
    if (!taskID.isEmpty() || !cleanedDetailText(taskTitle).isEmpty()) {
        if (cleanedDetailText(taskTitle).isEmpty())
            return QStringLiteral("Asked by a board task");
        return QStringLiteral("Asked by the board task ") + quoted(taskTitle);
    }
    if (threadID.isEmpty())
        return QString();
    if (!conversationTitle)
        return QStringLiteral("Asked by a conversation that is not in your list");
    if (cleanedDetailText(*conversationTitle).isEmpty())
        return QStringLiteral("Asked by an untitled conversation");
    return QStringLiteral("Asked by the conversation ") + quoted(*conversationTitle);
}

bool isDirectoryOwnedByCurrentUser(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

std::optional<QString> trimmedNonEmptyString(const QJsonValue& value)
{
    QString text;
    if (value.isString()) {
        text = value.toString();
        text.remove(QChar(0));
        text = trimmedAll(text);
    } else if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers print without a fraction, as the backend wrote them.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            text = QString::number(static_cast<qint64>(number));
        else
            text = QString::number(number, 'g', 17);
        text = trimmedAll(text);
    } else {
        return std::nullopt;
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool replyFileMatchesRequest(const QString& path, const QString& requestID)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    return trimmedNonEmptyString(document.object().value(QStringLiteral("request_id"))) == requestID;
}
