#pragma once

#include <QFrame>
#include <QJsonObject>

// One pending workflow update in the list: name, scores, origin and date. A click anywhere
// on the row emits clicked().
class ProposalRow : public QFrame
{
    Q_OBJECT
public:
    explicit ProposalRow(const QJsonObject& proposal, QWidget* parent = nullptr);

    const QJsonObject& proposal() const { return m_proposal; }
    // "Score: 62.5% → 71.0%", or nothing unless both scores are numbers.
    static std::optional<QString> scoreLine(const QJsonObject& proposal);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QJsonObject m_proposal;
};
