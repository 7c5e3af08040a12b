#include "platform/AccessibleHint.h"

#include <QRegularExpression>

namespace {

// The words of `text`, lower case, one space apart: punctuation says nothing a reader speaks.
QString spokenWords(const QString& text)
{
    static const QRegularExpression between(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption);
    return QLatin1Char(' ') + text.toLower().split(between, Qt::SkipEmptyParts).join(QLatin1Char(' ')) + QLatin1Char(' ');
}

// Whether `hint` is the name or words of it, as spoken: "Title" beside the name "Note title",
// "Search all conversations…" beside "Search all conversations".
bool saysNoMore(const QString& name, const QString& hint)
{
    const QString words = spokenWords(hint);
    return words.trimmed().isEmpty() || spokenWords(name).contains(words);
}

} // namespace

namespace AccessibleHint {

QString beyondName(const QString& ownDescription, const QString& name, const QStringList& hints)
{
    if (!ownDescription.isEmpty())
        return ownDescription;
    for (const QString& hint : hints)
        if (!hint.trimmed().isEmpty() && !saysNoMore(name, hint.trimmed()))
            return hint;
    return {};
}

} // namespace AccessibleHint
