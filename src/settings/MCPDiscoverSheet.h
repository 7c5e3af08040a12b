#pragma once

#include <QDialog>

class MCPPrefsModel;
class QVBoxLayout;

// "MCP Discovery": the tools each server offers, and the servers that failed.
class MCPDiscoverSheet : public QDialog
{
    Q_OBJECT
public:
    MCPDiscoverSheet(MCPPrefsModel* model, QWidget* parent);

private:
    void rebuild();

    MCPPrefsModel* m_model;
    QVBoxLayout* m_list = nullptr;
    QString m_shownID;
};
