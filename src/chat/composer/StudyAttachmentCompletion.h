#pragma once

#include <QString>

#include <optional>

// What the study sheet reports once it has filed an attachment: its summary for the user and
// the corpus that received the file.
struct StudyAttachmentCompletion
{
    QString message;
    std::optional<QString> slug;
    QString label;

    bool operator==(const StudyAttachmentCompletion&) const = default;
};
