#include "platform/AccessibleHint.h"

#include <QRegularExpression>

namespace {

// Whether `hint` is the name or words of it: "Title" beside the name "Note title".
bool saysNoMore(const QString& name, const QString& hint)
{
    const QRegularExpression within(QStringLiteral("(?<!\\w)%1(?!\\w)").arg(QRegularExpression::escape(hint)),
                                    QRegularExpression::CaseInsensitiveOption);
    return within.match(name).hasMatch();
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
