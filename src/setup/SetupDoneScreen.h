#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <list>

class BackendEndpoint;
class QPushButton;
class SetupAlertPresenter;

// The request that closes setup: POST "setup/complete"; on success the progress file goes, the
// layout preference is settled and completed() is emitted. Each press runs its own attempt.
class SetupFinisher : public QObject
{
    Q_OBJECT
public:
    SetupFinisher(BackendEndpoint* backend, SetupAlertPresenter* alerts, QObject* parent = nullptr);

    void finish();
    // The whole attempt: true only when the backend accepted.
    QCoro::Task<bool> finishSetup(CancelToken token);

signals:
    void completed();

private:
    QCoro::Task<> showSetupError(CancelToken token, QString message);

    BackendEndpointRef m_backend;
    QPointer<SetupAlertPresenter> m_alerts;
    std::list<OwnedTask> m_attempts;
};

// Step 5: "You're all set", the connect-tools card and "Continue".
class SetupDoneScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SetupDoneScreen(SetupFinisher* finisher, QWidget* parent = nullptr);

    QPushButton* continueButton() const { return m_continue; }
    QPushButton* openMCPButton() const { return m_openMCP; }
    QPushButton* importCursorButton() const { return m_importCursor; }

private:
    QPushButton* m_continue;
    QPushButton* m_openMCP;
    QPushButton* m_importCursor;
};
