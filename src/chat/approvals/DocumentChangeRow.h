#pragma once

#include <QString>

// One document that a request would rewrite with a staged new version (also the rows of the
// knowledge library's pending staged documents).
struct DocumentChangeRow
{
    int id = 0; // position in the reply's "documents" list
    QString name;
    qint64 editCount = 0;
    QString before;
    QString after;
    QString stagedPath; // may begin with "~"

    bool operator==(const DocumentChangeRow&) const = default;
};
