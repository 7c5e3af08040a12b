#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class MemoryInspectorViewModel;

// The memory inspector pane. For now a titled placeholder that keeps its inputs; the busy flag
// follows the chat while it is shown.
class MemoryInspectorView : public QWidget
{
    Q_OBJECT
public:
    MemoryInspectorView(MemoryInspectorViewModel* viewModel, QString tabThreadID, QString chatThreadID, bool agentBusy,
                        QWidget* parent = nullptr);

    MemoryInspectorViewModel* viewModel() const;
    const QString& tabThreadID() const { return m_tabThreadID; }
    const QString& chatThreadID() const { return m_chatThreadID; }
    void setChatThreadID(const QString& threadID) { m_chatThreadID = threadID; }
    bool agentBusy() const { return m_agentBusy; }
    void setAgentBusy(bool busy) { m_agentBusy = busy; }

private:
    QPointer<MemoryInspectorViewModel> m_viewModel;
    QString m_tabThreadID;
    QString m_chatThreadID;
    bool m_agentBusy = false;
};
