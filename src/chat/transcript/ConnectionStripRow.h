#pragma once

#include "chat/transcript/ConnectionStripContent.h"
#include "chat/transcript/StatusStripFrame.h"

#include <optional>

class InlineSpinner;
class QLabel;
class QPushButton;
class SeverityRow;

// The connection and hands-free line of the strip column: a plain progress line or a toned
// banner, absent when there is nothing to say. A change of text alone is redrawn in place.
class ConnectionStripRow : public StatusStripFrame
{
    Q_OBJECT
public:
    explicit ConnectionStripRow(QWidget* parent = nullptr);

    void setContent(const std::optional<ConnectionStripContent>& content);
    const std::optional<ConnectionStripContent>& content() const { return m_content; }

    QLabel* progressLabel() const { return m_progressText; }
    SeverityRow* severityRow() const { return m_banner; }
    QPushButton* reconnectButton() const { return m_reconnect; }
    QPushButton* dismissButton() const { return m_dismiss; }

signals:
    void reconnectRequested();
    void dismissRequested();

private:
    void restyle();

    std::optional<ConnectionStripContent> m_content;
    KavoTheme m_theme;
    InlineSpinner* m_spinner = nullptr;
    QLabel* m_progressText = nullptr;
    SeverityRow* m_banner = nullptr;
    QPushButton* m_reconnect = nullptr;
    QPushButton* m_dismiss = nullptr;
};
