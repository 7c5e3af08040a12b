#include "window/ShortModelName.h"

#include <QStringList>

QString shortModelName(const QString& modelPath)
{
    const QString trimmed = modelPath.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QString withoutSlash = trimmed;
    while (withoutSlash.endsWith(QLatin1Char('/')))
        withoutSlash.chop(1);
    const QString last = withoutSlash.section(QLatin1Char('/'), -1);
    if (last.contains(QLatin1String("__")))
        return QString(last).replace(QLatin1String("__"), QLatin1String("/"));
    const qsizetype marker = trimmed.indexOf(QLatin1String("models--"));
    if (marker >= 0) {
        const QString after = trimmed.mid(marker + 8);
        const qsizetype slash = after.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            const QString folder = after.left(slash);
            const qsizetype split = folder.indexOf(QLatin1String("--"));
            QStringList pieces;
            if (split >= 0)
                pieces = {folder.left(split), folder.mid(split + 2)};
            else
                pieces = {folder};
            pieces.removeAll(QString());
            if (pieces.size() == 2)
                return pieces.at(0) + QLatin1Char('/') + pieces.at(1);
        }
    }
    return last.isEmpty() ? trimmed : last;
}
