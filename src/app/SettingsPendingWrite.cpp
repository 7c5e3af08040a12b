#include "app/SettingsPendingWrite.h"

#include "app/PendingWrites.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsNotifier.h"

#include <QObject>
#include <QStringList>

void keepUnsavedSettingsForQuit(UserDefaults& defaults)
{
    // The notifier lives exactly as long as the store, so the writer goes with it. A save is
    // written on the spot, so a flush needs no waiting and says nothing when it is done.
    PendingWrites::shared().add(&defaults.notifier(),
                                {[&defaults] { defaults.sync(); },
                                 [&defaults] { return defaults.hasUnsavedChanges() && !defaults.lastSaveFailed(); },
                                 [&defaults] { return defaults.hasUnsavedChanges() && defaults.lastSaveFailed(); },
                                 [] { return QStringList{QObject::tr("your changed settings")}; }});
    // Whether the settings are held only here changes with each save.
    QObject::connect(&defaults.notifier(), &UserDefaultsNotifier::saveEnded, PendingWrites::shared().bell(),
                     &PendingWritesDoneBell::rung, Qt::UniqueConnection);
}
