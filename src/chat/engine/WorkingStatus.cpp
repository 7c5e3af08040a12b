#include "chat/engine/WorkingStatus.h"

#include <QSet>

bool isWorkingStatus(const QString& status)
{
    static const QSet<QString> words{QStringLiteral("started"),   QStringLiteral("progress"),
                                     QStringLiteral("in_progress"), QStringLiteral("streaming"),
                                     QStringLiteral("running"),   QStringLiteral("active")};
    return words.contains(status.toLower());
}
