#include "chat/engine/ToolStatusText.h"

#include "text/GraphemeText.h"

#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

const QString kResearchModePrefix = QStringLiteral("Research Mode \u2014 ");
const QString kNotAvailable = QStringLiteral("I couldn't do that \u2014 this action isn't available right now.");

constexpr auto kInsensitive = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kSensitive = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& anchoredPolicyTag()
{
    static const QRegularExpression re(QStringLiteral("^\\[\\s*policy\\s+blocked\\s*\\]\\s*"), kInsensitive);
    return re;
}

const QRegularExpression& anyPolicyTag()
{
    static const QRegularExpression re(QStringLiteral("\\[\\s*policy\\s+blocked\\s*\\]\\s*"), kInsensitive);
    return re;
}

const QRegularExpression& toolPrefix()
{
    static const QRegularExpression re(QStringLiteral("^Tool\\s+'([^']+)'\\s*"), kInsensitive);
    return re;
}

const QRegularExpression& requirementNote()
{
    static const QRegularExpression re(QStringLiteral("\\s*\\((?:requires|needs)\\s*:[^)]*\\)"), kInsensitive);
    return re;
}

const QRegularExpression& parenthetical()
{
    static const QRegularExpression re(QStringLiteral("\\s*\\(([^)]*)\\)"), kSensitive);
    return re;
}

const QRegularExpression& environmentAssignment()
{
    static const QRegularExpression re(QStringLiteral("[A-Z][A-Z0-9_]{5,}="), kSensitive);
    return re;
}

const QRegularExpression& spaceBeforeMark()
{
    static const QRegularExpression re(QStringLiteral("\\s+([.,;])"), kSensitive);
    return re;
}

struct Replacement
{
    const char16_t* from;
    const char16_t* to;
};

// The backend's policy wording, which speaks about run kinds, turned into the user's terms.
constexpr std::array<Replacement, 9> kInternalPhrases{{
    {u"an interactive foreground chat turn", u"a conversation in the Kavo app"},
    {u"foreground interactive chat", u"the Kavo app"},
    {u"unattended external runs", u"runs started from outside the app"},
    {u"unattended or background runs", u"background runs"},
    {u"idle continuity runs", u"background check-ins"},
    {u"mesh-sourced runs", u"requests from another machine"},
    {u"a caller-supplied URL", u"a link chosen by whoever asked"},
    {u"to prevent relay/fan-out behavior", u"so it can't be used to relay requests onward"},
    {u"Answer briefly in speech, or continue in Chat.", u"You can continue in Chat."},
}};

constexpr std::array<const char16_t*, 7> kScopeWords{
    u"subagent", u"cron", u"mesh", u"messaging", u"idle", u"background", u"scheduled"};

constexpr std::array<const char16_t*, 8> kMetaPrefixes{
    u"describe what you", u"ask the user", u"answer briefly", u"say so",
    u"explain that",      u"tell the user", u"do not",       u"don't"};

constexpr std::array<Replacement, 4> kContractions{{
    {u"it is not ", u"it isn't "},
    {u"it does not ", u"it doesn't "},
    {u"it is ", u"it's "},
    {u"it requires ", u"it needs "},
}};

// Lines split at "\n"; a "\r\n" pair is one character and does not split.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' && !(i > 0 && text.at(i - 1) == u'\r')) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

QString removeRequirementNotes(QString text)
{
    text.remove(requirementNote());
    QList<QRegularExpressionMatch> matches;
    auto it = parenthetical().globalMatch(text);
    while (it.hasNext())
        matches.append(it.next());
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        const QString inner = match->captured(1).toLower();
        int hits = 0;
        for (const char16_t* word : kScopeWords) {
            if (inner.contains(QString::fromUtf16(word)))
                ++hits;
        }
        if (hits >= 2)
            text.remove(match->capturedStart(0), match->capturedLength(0));
    }
    return text;
}

bool isMetaSentence(const QString& sentence)
{
    const QString trimmed = sentence.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QString lowered = trimmed.toLower();
    for (const char16_t* prefix : kMetaPrefixes) {
        if (lowered.startsWith(QString::fromUtf16(prefix)))
            return true;
    }
    if (environmentAssignment().match(trimmed).hasMatch())
        return true;
    return sentence.contains(QLatin1String("docs/")) || sentence.contains(QLatin1String(".md"));
}

// Instructions addressed to the agent, rather than to the user, are left out.
QString dropMetaSentences(const QString& text)
{
    QStringList sentences;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'.' || c == u'!' || c == u'?') {
            sentences.append(text.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    const QString tail = text.mid(start);
    if (!GraphemeText::trimmedSpaces(tail).isEmpty())
        sentences.append(tail);
    QStringList kept;
    for (const QString& sentence : sentences) {
        if (!isMetaSentence(sentence))
            kept.append(sentence);
    }
    return kept.join(u' ').trimmed();
}

bool startsWithLowercase(const QString& text)
{
    const QList<uint> scalars = GraphemeText::first(text).toUcs4();
    return !scalars.isEmpty() && QChar::isLower(scalars.first());
}

QString uppercasedFirst(const QString& text)
{
    const QString first = GraphemeText::first(text);
    return first.toUpper() + text.mid(first.size());
}

} // namespace

QString joinToolTextParts(const QString& first, const QString& second, const QString& third)
{
    QStringList parts;
    for (const QString& part : {first, second, third}) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts.join(u'\n');
}

QString dropRepeatedFirstLine(const QString& text, const std::optional<QString>& title)
{
    const QString trimmedTitle = title.value_or(QString()).trimmed();
    if (trimmedTitle.isEmpty())
        return text;
    QStringList lines = splitLines(text);
    if (lines.first().trimmed().compare(trimmedTitle, Qt::CaseInsensitive) != 0)
        return text;
    lines.removeFirst();
    if (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    return lines.join(u'\n');
}

bool toolCallDeclined(const QJsonObject& call)
{
    return call.value(QStringLiteral("declined")).toBool(false);
}

QString declinedToolStateText()
{
    return QObject::tr("Declined");
}

QString declinedToolSymbol()
{
    return QStringLiteral("hand.raised.fill");
}

QString toolActivityLabel(const QString& name)
{
    QString words = name;
    words.replace(u'_', u' ');
    words = words.trimmed();
    if (words.isEmpty())
        return QStringLiteral("Working\u2026");
    QString label = GraphemeText::capitalizedFirst(words);
    if (!label.endsWith(u'\u2026'))
        label.append(u'\u2026');
    return label;
}

bool isSnakeCaseToolName(const QString& text)
{
    if (!text.contains(u'_'))
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

std::optional<StatusVerbDetail> splitStatusVerbDetail(const QString& status)
{
    const QString trimmed = status.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(kResearchModePrefix)) {
        auto inner = splitStatusVerbDetail(trimmed.mid(kResearchModePrefix.size()));
        if (!inner)
            return std::nullopt;
        return StatusVerbDetail{kResearchModePrefix + inner->first, inner->second};
    }
    const qsizetype separator = trimmed.indexOf(QLatin1String(": "));
    if (separator < 0)
        return std::nullopt;
    const QString verb = GraphemeText::trimmedSpaces(trimmed.left(separator));
    const QString detail = GraphemeText::trimmedSpaces(trimmed.mid(separator + 2));
    if (verb.isEmpty() || detail.isEmpty())
        return std::nullopt;
    if (detail.startsWith(u'(') && detail.endsWith(u')'))
        return std::nullopt;
    return StatusVerbDetail{verb, detail};
}

std::optional<StatusVerbDetail> statusVerbAndDetail(const QString& status)
{
    const QString trimmed = status.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(kResearchModePrefix)) {
        auto inner = statusVerbAndDetail(trimmed.mid(kResearchModePrefix.size()));
        if (!inner)
            return std::nullopt;
        return StatusVerbDetail{kResearchModePrefix + inner->first, inner->second};
    }
    auto split = splitStatusVerbDetail(trimmed);
    if (!split)
        return std::nullopt;
    if (split->first.compare(QLatin1String("tool"), Qt::CaseInsensitive) == 0 && isSnakeCaseToolName(split->second))
        return StatusVerbDetail{toolActivityLabel(split->second), QString()};
    if (isSnakeCaseToolName(split->first))
        return StatusVerbDetail{toolActivityLabel(split->first), split->second};
    return split;
}

QString researchModeStatusText(const QString& status)
{
    const QString trimmed = status.trimmed();
    if (trimmed.startsWith(kResearchModePrefix))
        return kResearchModePrefix + researchModeStatusText(trimmed.mid(kResearchModePrefix.size()));
    if (const auto pair = statusVerbAndDetail(trimmed)) {
        if (pair->second.isEmpty())
            return pair->first;
        return pair->first + QLatin1Char(' ') + pair->second;
    }
    if (!isSnakeCaseToolName(trimmed))
        return status;
    return toolActivityLabel(trimmed);
}

QString humanizedToolError(const QString& text)
{
    // Every policy tag starts with "[": most texts end here.
    if (!text.contains(u'['))
        return text;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return text;

    const QRegularExpressionMatch tag = anchoredPolicyTag().match(trimmed);
    if (!tag.hasMatch()) {
        if (!anyPolicyTag().match(text).hasMatch())
            return text;
        QString cleaned = text;
        return cleaned.remove(anyPolicyTag());
    }
    const QString report = trimmed.mid(tag.capturedEnd(0)).trimmed();
    if (report.isEmpty())
        return kNotAvailable;

    QString toolName;
    QString working = report;
    const QRegularExpressionMatch prefix = toolPrefix().match(report);
    if (prefix.hasMatch()) {
        toolName = prefix.captured(1);
        const QString rest = report.mid(prefix.capturedEnd(0)).trimmed();
        working = rest.isEmpty() ? QString() : QString(QStringLiteral("it ") + rest);
    }

    for (const Replacement& phrase : kInternalPhrases)
        working.replace(QString::fromUtf16(phrase.from), QString::fromUtf16(phrase.to), Qt::CaseInsensitive);
    working = removeRequirementNotes(working);
    working = dropMetaSentences(working);
    working.replace(spaceBeforeMark(), QStringLiteral("\\1"));
    working = working.trimmed();
    for (const Replacement& contraction : kContractions)
        working.replace(QString::fromUtf16(contraction.from), QString::fromUtf16(contraction.to), Qt::CaseInsensitive);
    QString reason = working.trimmed();

    if (!reason.isEmpty() && reason != QLatin1String("it")) {
        if (!reason.startsWith(QLatin1String("it")) && startsWithLowercase(reason))
            reason = uppercasedFirst(reason);
        QString sentence = QStringLiteral("I couldn't do that \u2014 ") + reason;
        return sentence.remove(anyPolicyTag());
    }
    if (!toolName.isEmpty())
        return QStringLiteral("I couldn't use ") + QString(toolName).replace(u'_', u' ') + QStringLiteral(" right now.");
    return kNotAvailable;
}
