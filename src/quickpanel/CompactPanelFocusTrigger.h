#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Shared by the panel's controller and its view: a new showing of the panel, and a prompt
// handed to it.
class CompactPanelFocusTrigger : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    quint64 showCount() const { return m_showCount; }
    void bumpShowCount()
    {
        ++m_showCount;
        emit showCountChanged();
    }

    const std::optional<QString>& pendingPrompt() const { return m_pendingPrompt; }
    void setPendingPrompt(const std::optional<QString>& prompt)
    {
        if (m_pendingPrompt == prompt)
            return;
        m_pendingPrompt = prompt;
        emit pendingPromptChanged();
    }

signals:
    void showCountChanged();
    void pendingPromptChanged();

private:
    quint64 m_showCount = 0;
    std::optional<QString> m_pendingPrompt;
};
