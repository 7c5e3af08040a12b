#pragma once

#include <QString>
#include <QUrl>

// A file a chat message carries: the name to show and where the file lies.
struct ChatFileAttachment
{
    QString filename;
    QUrl url;

    bool operator==(const ChatFileAttachment& other) const { return filename == other.filename && url == other.url; }
};
