#pragma once

#include <QPointer>
#include <QWidget>

class BootProgressModel;
class PythonBackend;
class QLabel;
class QProgressBar;
class QPushButton;

// The launch screen in the boot panel: start-up progress, and Retry after a failure.
class LaunchView : public QWidget
{
    Q_OBJECT
public:
    LaunchView(BootProgressModel* bootProgress, PythonBackend* backend, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<BootProgressModel> m_bootProgress;
    QPointer<PythonBackend> m_backend;
    QLabel* m_title;
    QLabel* m_status;
    QLabel* m_detail;
    QProgressBar* m_progress;
    QPushButton* m_retry;
};
