#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class PythonBackend;

// The task plan of one conversation, in the sidebar or embedded in the session status card.
class TaskPlanView : public QWidget
{
    Q_OBJECT
public:
    enum class Style { sidebar, activityEmbed };

    TaskPlanView(PythonBackend* backend, QString threadID, Style style, QWidget* parent = nullptr);

    const QString& threadID() const { return m_threadID; }
    Style style() const { return m_style; }

private:
    QPointer<PythonBackend> m_backend;
    QString m_threadID;
    Style m_style;
};
