#include "text/ActivityRedaction.h"

const QStringList& activityRedactionWords()
{
    static const QStringList words{
        QStringLiteral("token"), QStringLiteral("secret"), QStringLiteral("password"), QStringLiteral("authorization"),
        QStringLiteral("auth"),  QStringLiteral("bearer"), QStringLiteral("api_key"),  QStringLiteral("apikey"),
        QStringLiteral("key"),
    };
    return words;
}

const QList<ActivityRedactionRule>& activityRedactionRules()
{
    static const QList<ActivityRedactionRule> rules = [] {
        QList<ActivityRedactionRule> built;
        for (const QString& word : activityRedactionWords()) {
            // A closing quote after the word covers JSON keys; a scheme word before the value
            // ("Bearer abc") goes with it; a quoted value is taken whole.
            const QString pattern = QRegularExpression::escape(word)
                + QStringLiteral(R"(["']?\s*[:=]\s*(?:(?:bearer|basic|digest|token)\s+)?(?:"[^"]*"|'[^']*'|[^\s,;]+))");
            QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
            if (!expression.isValid())
                continue;
            expression.optimize();
            built.append({expression, word + QStringLiteral(": [redacted]")});
        }
        return built;
    }();
    return rules;
}

QString redactActivityText(const QString& text)
{
    QString result = text;
    for (const ActivityRedactionRule& rule : activityRedactionRules()) {
        // The replacement is literal text: build it piece by piece rather than as a template.
        QString next;
        qsizetype last = 0;
        QRegularExpressionMatchIterator matches = rule.pattern.globalMatch(result);
        if (!matches.hasNext())
            continue;
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            next += QStringView(result).mid(last, match.capturedStart() - last);
            next += rule.replacement;
            last = match.capturedEnd();
        }
        next += QStringView(result).mid(last);
        result = next;
    }
    return result;
}

QMap<QString, QString> redactActivityMeta(const QMap<QString, QString>& meta)
{
    QMap<QString, QString> redacted;
    for (auto it = meta.cbegin(); it != meta.cend(); ++it) {
        const QString lowered = it.key().toLower();
        bool sensitive = false;
        for (const QString& word : activityRedactionWords()) {
            if (lowered.contains(word)) {
                sensitive = true;
                break;
            }
        }
        redacted.insert(it.key(), sensitive ? QStringLiteral("[redacted]") : redactActivityText(it.value()));
    }
    return redacted;
}
