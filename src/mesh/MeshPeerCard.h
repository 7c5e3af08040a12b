#pragma once

#include <QFrame>
#include <QString>

#include <optional>

class BreathingOpacity;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;
class StatusDot;

// The card of one peer computer: online dot, host and fingerprint, trust badge, and the caller's
// controls below. Offline cards are dimmed; the last traffic direction tints one edge. The dot
// pulses while the peer is online and motion is allowed; a change of the online or trust flag
// springs the card's opacity and the dot's colour (a quick fade when motion is suppressed).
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
    bool isTrusted() const { return m_isTrusted; }
    void setOnline(bool online);
    void setTrusted(bool trusted);
    QString badgeAccessibleName() const;

    // The dot's pulse runs.
    bool isPulsing() const;
    // The whole card's opacity now: 1 online, 0.65 offline, between them while it springs.
    qreal cardOpacity() const;
    StatusDot* onlineDot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The look of both flags at `progress` of the change from the other online state (1: settled).
    void showFlags(qreal progress);
    void showBadge();
    void refreshPulse();
    void animateChange();

    bool m_isOnline;
    bool m_isTrusted;
    std::optional<TrafficDirection> m_lastDirection;
    StatusDot* m_dot;
    QLabel* m_badge;
    QVBoxLayout* m_content;
    QGraphicsOpacityEffect* m_dim;
    BreathingOpacity* m_pulse;
    QVariantAnimation* m_change = nullptr;
};
