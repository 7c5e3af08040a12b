#pragma once

#include <QObject>

// The shared state of the vault workspace (selection, sort, layout, note details) that the
// navigator, the note editor and the main window read together.
class VaultWorkspaceSession : public QObject
{
    Q_OBJECT
public:
    explicit VaultWorkspaceSession(QObject* parent = nullptr);
};
