#include "app/FolderGrantPrompter.h"

#include <QCoreApplication>

QString FolderGrantPrompter::refusalTitle()
{
    return QCoreApplication::translate("FolderGrant", "That folder cannot be allowed", "Folder grant rejected title");
}

QString FolderGrantPrompter::refusalBody()
{
    return QCoreApplication::translate("FolderGrant",
        "Kavo can only allow specific folders — not your entire home directory or other system-wide paths. "
        "Choose a folder like Documents or Downloads.", "Folder grant rejected body");
}

QString FolderGrantPrompter::saveFailureTitle()
{
    return QCoreApplication::translate("FolderGrant", "Could not save folder access", "Folder grant save failure title");
}

QString FolderGrantPrompter::saveFailureBody()
{
    return QCoreApplication::translate("FolderGrant",
        "The folder was selected but Kavo could not persist access. Try again from Settings → Access.",
        "Folder grant save failure body");
}

QString FolderGrantPrompter::chooseButtonText()
{
    return QCoreApplication::translate("FolderGrant", "Choose Folder…", "Starter chip folder grant");
}

QString FolderGrantPrompter::cancelButtonText()
{
    return QCoreApplication::translate("FolderGrant", "Cancel", "Cancel folder grant");
}

QString FolderGrantPrompter::chooserPrompt()
{
    return QCoreApplication::translate("FolderGrant", "Allow Access", "NSOpenPanel grant folder");
}
