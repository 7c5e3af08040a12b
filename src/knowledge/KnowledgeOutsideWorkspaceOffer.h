#pragma once

#include <QString>
#include <QStringList>

// A pending offer to add files that lie outside the knowledge workspace: the paths an add
// skipped, sent again to their folder when the user allows it.
struct KnowledgeOutsideWorkspaceOffer
{
    QString folderSlug;
    QString folderLabel;
    QStringList paths;

    bool operator==(const KnowledgeOutsideWorkspaceOffer&) const = default;
};
