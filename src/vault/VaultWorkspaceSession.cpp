#include "vault/VaultWorkspaceSession.h"

VaultWorkspaceSession::VaultWorkspaceSession(QObject* parent)
    : QObject(parent)
{
}
