#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class VaultWorkspaceSession;

// DELETE "vault/attachments/<id>" for an attachment of the open note, shared by the attachment
// strip's removal and a save's clean-up of images its body no longer uses. True when the backend
// no longer has it (gone already counts); the attachment then leaves the session's list and its
// display widths. A failure says so in the session's upload status.
QCoro::Task<bool> deleteVaultNoteAttachment(CancelToken token, BackendEndpointRef backend,
                                            QPointer<VaultWorkspaceSession> session, QString attachmentID);
