#pragma once

#include <QString>

// The name of the desktop's default application for a file, as GIO resolves it (the freedesktop
// "mimeapps.list" defaults, then the installed handlers); empty when there is none.
namespace KnowledgeDefaultApplication {
QString nameForFile(const QString& path);
// "Open in <App>", or "Open" without a known application.
QString openTitle(const QString& path);
} // namespace KnowledgeDefaultApplication
