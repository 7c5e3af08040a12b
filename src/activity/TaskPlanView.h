#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class BackendEndpoint;

// The task plan of one conversation, in the sidebar or embedded in the session status card.
class TaskPlanView : public QWidget
{
    Q_OBJECT
public:
    enum class Style { sidebar, activityEmbed };

    TaskPlanView(BackendEndpoint* backend, const QString& threadID, Style style, QWidget* parent = nullptr);

    Style style() const { return m_style; }

private:
    QPointer<BackendEndpoint> m_backend;
    QString m_threadID;
    Style m_style;
};
