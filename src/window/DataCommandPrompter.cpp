#include "window/DataCommandPrompter.h"

#include "window/ConversationService.h"

QString DataCommandPrompter::backupExistsTitle()
{
    return QStringLiteral("Backup Already Exists");
}

QString DataCommandPrompter::backupExistsMessage()
{
    return QStringLiteral("This folder already contains a backup. Overwrite it, or choose another folder.");
}

QString DataCommandPrompter::includeKeyTitle()
{
    return QStringLiteral("Include Chat Encryption Key?");
}

QString DataCommandPrompter::includeKeyMessage()
{
    return QStringLiteral("Including the key enables one-step migration for encrypted chats. Keep it separate for higher security.");
}

QString DataCommandPrompter::overwriteTitle()
{
    return QStringLiteral("Existing Data Will Be Overwritten");
}

QString DataCommandPrompter::overwriteMessage()
{
    return QStringLiteral("Importing this package will overwrite current data. Export your current data first if you want to keep it.");
}

QString DataCommandPrompter::restoreTitle()
{
    return QStringLiteral("Restore from Backup?");
}

QString DataCommandPrompter::restoreMessage()
{
    return QStringLiteral("Your chats, vault notes, board tasks and library, and everything else Kavo keeps in its "
                          "database, will be replaced by what this backup holds. Your settings stay as they are.");
}

QString DataCommandPrompter::restoredTitle()
{
    return QStringLiteral("Backup Restored");
}

QString DataCommandPrompter::restoredMessage(const QString& keptPath)
{
    return QStringLiteral("What you had before, your chats, vault notes, board tasks and library with it, was kept in "
                          "“%1”. Restore that file to bring it back.")
        .arg(keptPath);
}

void DataCommandPrompter::shareConversation(const QString& title, const QString& document)
{
    ConversationService::shareConversation(title, document);
}
