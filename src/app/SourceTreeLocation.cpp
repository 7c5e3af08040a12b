#include "app/SourceTree.h"

#include <QCoreApplication>
#include <QFileInfo>

bool runsFromBuildTree()
{
    const QString build = QFileInfo(buildTreePath()).canonicalFilePath();
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    if (build.isEmpty() || program.isEmpty())
        return false;
    return program == build || program.startsWith(build + QLatin1Char('/'));
}
