#pragma once

#include "activity/CaptureProject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads a capture text into its body, destination project, section and tags:
// `project:"Name" section:ideas words #tag more words`.
namespace QuickCaptureCommandParser {

struct Result
{
    QString body;
    QString projectID;
    QString projectName;
    QStringList tags;
    QString section;
    std::optional<QString> warning;

    bool operator==(const Result&) const = default;
};

// The value of a leading option "<prefix>value" or "<prefix>"quoted value"" (prefix in any
// letter case); `text` becomes what follows it. Nothing, and `text` unchanged, without it.
std::optional<QString> extractLeadingOption(const QString& prefix, QString& text);

Result parse(const QString& text, const QString& selectedProjectID, const QList<CaptureProject>& projects);

} // namespace QuickCaptureCommandParser
