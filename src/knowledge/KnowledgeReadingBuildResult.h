#pragma once

#include <QList>
#include <QString>

// The reading build of the reader text: what is visible and where each visible character sits
// in the styled text. The styled text and its blocks come with the reading view.
struct KnowledgeReadingBuildResult
{
    QString visiblePlainText;
    QList<qsizetype> visibleToAttributed;

    bool operator==(const KnowledgeReadingBuildResult&) const = default;
};
