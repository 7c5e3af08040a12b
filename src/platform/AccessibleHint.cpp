#include "platform/AccessibleHint.h"

namespace AccessibleHint {

QString beyondName(const QString& ownDescription, const QString& name, const QStringList& hints)
{
    if (!ownDescription.isEmpty())
        return ownDescription;
    const QString said = name.trimmed();
    for (const QString& hint : hints)
        if (!hint.trimmed().isEmpty() && hint.trimmed() != said)
            return hint;
    return {};
}

} // namespace AccessibleHint
