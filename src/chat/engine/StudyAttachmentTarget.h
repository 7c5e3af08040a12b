#pragma once

#include <QString>

// A just-sent chat attachment the user may file into the knowledge library.
struct StudyAttachmentTarget
{
    QString attachmentId;
    QString filename;
    QString threadID;

    bool operator==(const StudyAttachmentTarget&) const = default;
};
