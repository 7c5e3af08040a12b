#pragma once

#include "chat/composer/ComposerDraftStore.h"

#include <QString>

// The application's store of unsent composer texts is one for the process: a class that reads it
// starts from none, whatever the classes before it in the same process typed.
inline void forgetComposerDrafts()
{
    ComposerDraftStore& drafts = ComposerDraftStore::shared();
    for (const QString& composer : {ComposerDraftStore::mainComposerKey, ComposerDraftStore::quickPanelKey}) {
        for (const QString& thread : drafts.threads(composer))
            drafts.setText(composer, thread, QString());
    }
    drafts.waitForFiles();
}
