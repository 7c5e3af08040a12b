#pragma once

#include <QWidget>

// The step dots of the first-run screens: one dot per step from 1 to max(total, 1), 6 points
// apart; the current step's dot is larger, the dots up to it take the accent colour and the later
// ones the faint secondary ink.
class FirstRunProgress : public QWidget
{
    Q_OBJECT
public:
    explicit FirstRunProgress(QWidget* parent = nullptr);

    void setPosition(int ordinal, int total);
    int ordinal() const { return m_ordinal; }
    int total() const { return m_total; }
    int dotCount() const { return qMax(m_total, 1); }
    // The diameter of dot `number` (counted from 1) and whether it is in the accent colour.
    int dotDiameter(int number) const { return number == m_ordinal ? 7 : 5; }
    bool dotIsAccent(int number) const { return number <= m_ordinal; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_ordinal = 1;
    int m_total = 1;
};
