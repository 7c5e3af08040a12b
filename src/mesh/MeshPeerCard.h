#pragma once

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

// The card of one peer computer: online dot, host and fingerprint, trust badge, and the caller's
// controls below. Offline cards are dimmed; the last traffic direction tints one edge.
class MeshPeerCard : public QFrame
{
    Q_OBJECT
public:
    enum class TrafficDirection { incoming, outgoing };

    MeshPeerCard(const QString& host, const QString& fingerprint, bool isOnline, bool isTrusted,
                 std::optional<TrafficDirection> lastDirection, QWidget* parent = nullptr);

    // Where the caller puts its controls.
    QVBoxLayout* content() const { return m_content; }
    bool isOnline() const { return m_isOnline; }
    QString badgeAccessibleName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isOnline;
    bool m_isTrusted;
    std::optional<TrafficDirection> m_lastDirection;
    QLabel* m_badge;
    QVBoxLayout* m_content;
};
