#include "vault/VaultNoteBodySanitizer.h"

#include <QList>
#include <QRegularExpression>

namespace {

struct VaultBodySanitizerRule
{
    QRegularExpression pattern;
    QString replacement;
};

// In order: an image link to a loopback address goes as an external image before rule two
// could shorten it.
const QList<VaultBodySanitizerRule>& vaultBodySanitizerRules()
{
    static const QList<VaultBodySanitizerRule> rules = [] {
        const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
        QList<VaultBodySanitizerRule> list{
            {QRegularExpression(QStringLiteral("!\\[[^\\]\\n]*\\]\\(\\s*(?:https?://|file://)[^)]+\\)"), options),
             QStringLiteral("[Image removed: external image URL]")},
            {QRegularExpression(QStringLiteral("https?://(?:localhost|127\\.0\\.0\\.1)(?::\\d+)?/[^\\s)\\]]+"), options),
             QStringLiteral("[local vault URL removed]")},
            {QRegularExpression(QStringLiteral("(?i)\\b(?:x-auth-token|authorization|api[_-]?key|token|password|secret)"
                                               "\\s*[:=]\\s*[^\\s,;)]+|\"X-Auth-Token\"\\s*:\\s*\"[^\"]+\""),
                                options),
             QStringLiteral("[redacted]")},
        };
        return list;
    }();
    return rules;
}

} // namespace

QString sanitizeVaultNoteBody(const QString& body)
{
    QString text = body;
    for (const VaultBodySanitizerRule& rule : vaultBodySanitizerRules()) {
        // A rule that does not compile is skipped.
        if (!rule.pattern.isValid())
            continue;
        QString replaced;
        qsizetype copiedUpTo = 0;
        QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
        if (!it.hasNext())
            continue;
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            replaced.append(QStringView(text).mid(copiedUpTo, match.capturedStart() - copiedUpTo));
            replaced.append(rule.replacement);
            copiedUpTo = match.capturedEnd();
        }
        replaced.append(QStringView(text).mid(copiedUpTo));
        text = replaced;
    }
    return text;
}
