#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <utility>

class BackendEndpoint;
class SetupAlertPresenter;

// The agent import step: the user picks an agent bundle (a zip archive), the backend imports it
// from its path ("agent/import"), asking first before existing agent data is overwritten.
class ImportAgentModel : public QObject
{
    Q_OBJECT
public:
    ImportAgentModel(BackendEndpoint* backend, SetupAlertPresenter* alerts, QObject* parent = nullptr);

    bool isImporting() const { return m_isImporting; }
    QString statusText() const { return m_statusText; }

    void importBundle();
    void skip();

    // One "agent/import" request: the status (0 without an HTTP reply) and the reply object
    // ({"error": description} when nothing came back).
    QCoro::Task<std::pair<int, QJsonObject>> postJSON(CancelToken token, QJsonObject body);

signals:
    void changed();
    // true: a bundle was imported; false: the user skipped.
    void finished(bool imported);

private:
    QCoro::Task<> runImport(CancelToken token);
    QCoro::Task<> showAlert(CancelToken token, QString title, QString message);
    void setImporting(bool importing, const QString& status);

    BackendEndpointRef m_backend;
    QPointer<SetupAlertPresenter> m_alerts;
    bool m_isImporting = false;
    QString m_statusText;
    OwnedTask m_importTask;
};
