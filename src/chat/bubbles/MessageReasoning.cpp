#include "chat/bubbles/MessageReasoning.h"

#include <QList>
#include <QRegularExpression>

const QStringList& reasoningPatterns()
{
    static const QStringList patterns{
        QStringLiteral("(?is)<think>[\\s\\S]*?</think>"),
        QStringLiteral("(?is)<\\|channel>thought[\\s\\S]*?<channel\\|>"),
        QStringLiteral("(?is)<think>[\\s\\S]*$"),
        QStringLiteral("(?is)<\\|channel>thought[\\s\\S]*$"),
    };
    return patterns;
}

QString removingReasoning(const QString& text)
{
    static const QList<QRegularExpression> compiled = [] {
        QList<QRegularExpression> list;
        for (const QString& pattern : reasoningPatterns())
            list << QRegularExpression(pattern);
        return list;
    }();
    QString result = text;
    for (const QRegularExpression& expression : compiled) {
        // A pattern that does not compile is left out.
        if (expression.isValid())
            result.remove(expression);
    }
    return result;
}
