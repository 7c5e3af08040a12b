#pragma once

#include "app/DisplayWindowItem.h"

#include <QString>
#include <QStringList>

#include <optional>

// A deliverable's own file, and the names and types of copies saved somewhere else.

// The deliverable's file on this computer: the committed artifact, else a file URL.
std::optional<QString> resultsSourceFilePath(const DisplayWindowItem& item);
// A text file's content; nothing when it cannot be read or is not UTF-8.
std::optional<QString> readResultsTextFile(const QString& path);

// "html", "mp4", "txt", "md", else "png" (exact content types).
QString resultsFileExtension(const QString& contentType);
// The title, trimmed ("result" when empty), with each of :/\?%*|"<> turned into "-", and
// ".<extension>" appended unless it already ends so (case-insensitively).
QString resultsExportFileName(const QString& title, const QString& extension);
// The artifact's path below the results folder; nothing for anything else.
std::optional<QString> resultsRelativePath(const DisplayWindowItem& item);

// Where an exported copy comes from; each offers its own file types.
enum class ResultsExportSource { inlineText, localFile, fetchedText, wordDocument };
// The save dialog's name filters for a source and content type. `realExtension`, the source
// file's own, is offered first when the listed types would not accept it.
QStringList resultsExportNameFilters(ResultsExportSource source, const QString& contentType,
                                     const QString& realExtension = QString());
