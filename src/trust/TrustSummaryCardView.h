#pragma once

#include <QWidget>

class ActivityViewModel;

// The trust summary card: the "System status" of the agent's runs, schedules and services.
class TrustSummaryCardView : public QWidget
{
    Q_OBJECT
public:
    explicit TrustSummaryCardView(ActivityViewModel* activity, QWidget* parent = nullptr);

    ActivityViewModel* activity() const { return m_activity; }

private:
    ActivityViewModel* m_activity;
};
