#pragma once

#include <QWidget>

class QLabel;

// Step 1 while the backend is idle, starting or ready: the spinner, "Setting up Kavo…" and the
// latest progress line (the start-up phase, else the last meaningful line of the error output).
class SetupSettingUpScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SetupSettingUpScreen(QWidget* parent = nullptr);

    void setBackendOutput(const QString& setupPhase, const QString& lastStderr);
    // The status line, empty when none is shown.
    QString statusLine() const;

private:
    QLabel* m_status;
};
