#pragma once

#include <QString>

#include <functional>

// Shows a file or folder selected in the desktop's file manager: the FileManager1 D-Bus service
// when one answers, else the containing folder opened by the desktop. Never runs a command line
// built from the path. Returns at once; the D-Bus answer arrives later.
class FileReveal
{
public:
    static void reveal(const QString& absolutePath);

    // Replaces the desktop for tests: receives each path instead of the file manager.
    static void setHandlerForTesting(std::function<void(const QString&)> handler);
};
