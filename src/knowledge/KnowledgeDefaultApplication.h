#pragma once

#include <QString>

// The name of the desktop's default application for a file, read from the freedesktop
// "mimeapps.list" files and the application's desktop entry; empty when none is set.
namespace KnowledgeDefaultApplication {
QString nameForFile(const QString& path);
// "Open in <App>", or "Open" without a known application.
QString openTitle(const QString& path);
} // namespace KnowledgeDefaultApplication
