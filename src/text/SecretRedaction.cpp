#include "text/SecretRedaction.h"

#include <vector>

namespace {

constexpr QRegularExpression::PatternOptions kIgnoreCase = QRegularExpression::CaseInsensitiveOption;
constexpr QRegularExpression::PatternOptions kExact = QRegularExpression::NoPatternOption;

const QString kSecretWords = QStringLiteral(
    "password|passwd|pwd|token|secret|api[-_]?key|auth(?:orization)?|bearer|access[-_]?key|private[-_]?key");

struct CompiledRule
{
    QRegularExpression expression;
    QString replacement;
};

const std::vector<CompiledRule>& compiledRules()
{
    static const std::vector<CompiledRule> rules = [] {
        std::vector<CompiledRule> compiled;
        for (const SecretRedactionRule& rule : secretRedactionRules()) {
            QRegularExpression expression(rule.pattern, rule.options);
            if (!expression.isValid())
                continue;
            expression.optimize();
            compiled.push_back({expression, rule.replacement});
        }
        return compiled;
    }();
    return rules;
}

} // namespace

const QList<SecretRedactionRule>& secretRedactionRules()
{
    // A value is masked only as far as it is made of characters that cannot change how the rest
    // of a command is read (no white space, quote, operator, expansion or glob character), so a
    // mask never hides a following command. An opening quote before it stays shown.
    static const QString value = QStringLiteral("(?<quote>['\"]?)(?<value>(?-i:[A-Za-z0-9_.+/=:@%,-]+))");
    // Only a space or a tab separates: a line break would reach into the next command.
    static const QList<SecretRedactionRule> rules = {
        {QStringLiteral("(?<prefix>--?(?:%1))(?<sep>[= \\t])").arg(kSecretWords) + value, kIgnoreCase,
         QStringLiteral("\\1\\2\\3[redacted]")},
        {QStringLiteral("(?<name>[A-Z0-9_]*(?:%1)[A-Z0-9_]*)=").arg(kSecretWords) + value, kIgnoreCase,
         QStringLiteral("\\1=\\2[redacted]")},
        {QStringLiteral("\\bAKIA[A-Z0-9]{16}\\b"), kExact, QStringLiteral("[redacted]")},
        {QStringLiteral("\\bgh[pousr]_[A-Za-z0-9]{20,}\\b"), kExact, QStringLiteral("[redacted]")},
        {QStringLiteral("\\bgithub_pat_[A-Za-z0-9_]{20,}\\b"), kExact, QStringLiteral("[redacted]")},
        {QStringLiteral("\\bxox[baprs]-[A-Za-z0-9-]{10,}\\b"), kExact, QStringLiteral("[redacted]")},
        {QStringLiteral("\\bsk-[A-Za-z0-9]{20,}\\b"), kExact, QStringLiteral("[redacted]")},
        {QStringLiteral("\\bAIza[A-Za-z0-9_-]{20,}\\b"), kExact, QStringLiteral("[redacted]")},
        {QStringLiteral("\\beyJ[A-Za-z0-9_-]{7,}\\.[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}\\b"), kExact,
         QStringLiteral("[redacted]")},
        {QStringLiteral("(?<prefix>[Aa]uthorization:[ \\t]*[Bb]earer[ \\t]+)(?<token>[A-Za-z0-9._~+/=-]{10,})"), kExact,
         QStringLiteral("\\1[redacted]")},
    };
    return rules;
}

QString redactedSecrets(const QString& text)
{
    QString result = text;
    for (const CompiledRule& rule : compiledRules())
        result.replace(rule.expression, rule.replacement);
    return result;
}
