#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class PythonBackend;
class QPushButton;

// The first-run setup wizard in the main window. Until its steps are built it shows the welcome
// title and one button that completes setup; `resume` says whether an interrupted run continues.
class SetupWizardView : public QWidget
{
    Q_OBJECT
public:
    SetupWizardView(PythonBackend* backend, bool resume, std::function<void()> onComplete, QWidget* parent = nullptr);

    bool resume() const { return m_resume; }
    QPushButton* completeButton() const { return m_complete; }

private:
    QPointer<PythonBackend> m_backend;
    bool m_resume;
    std::function<void()> m_onComplete;
    QPushButton* m_complete = nullptr;
};
