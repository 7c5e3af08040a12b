#pragma once

#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class BackendEndpoint;
class QNetworkAccessManager;

// Add to Vault of a landed file: the upload, the filed capture that carries it and the note to
// the deliverable pipeline that the offer was handled. The run belongs to no card: it goes on
// when the card that started it goes away, and deletes itself at its end.
class DeliverableVaultRun : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds captureTimeout{60000};
    static constexpr std::chrono::milliseconds markHandledTimeout{30000};

    struct Options
    {
        std::chrono::milliseconds captureTimeout = DeliverableVaultRun::captureTimeout;
        QPointer<QNetworkAccessManager> session;
    };

    // Starts a run for `fileURL` (the file resolved from `artifactPath`) on a connected backend.
    static DeliverableVaultRun* start(const BackendConnection& connection, const QString& artifactPath,
                                      const QUrl& fileURL, const Options& options);

    // POST "deliverable_pipeline/mark_handled" {"artifact_path": path}, tried twice; true on a 2xx.
    static QCoro::Task<bool> markHandled(CancelToken token, BackendConnection connection, QString artifactPath,
                                         QPointer<QNetworkAccessManager> session);

    // The capture's JSON body for an uploaded attachment of the file `fileName`.
    static QJsonObject captureBody(const QString& fileName, const QString& attachmentID);

signals:
    // The capture was created; marking the deliverable handled follows.
    void added();
    // The run ended: the failure text, or the success text (which may differ from "Added to
    // Vault" when the pipeline could not be told).
    void finished(const std::optional<QString>& error, const std::optional<QString>& success);

private:
    DeliverableVaultRun(BackendConnection connection, QString artifactPath, QUrl fileURL, Options options);
    QCoro::Task<> run(CancelToken token);
    void end(const std::optional<QString>& error, const std::optional<QString>& success);

    BackendConnection m_connection;
    QString m_artifactPath;
    QUrl m_fileURL;
    Options m_options;
    OwnedTask m_task;
};
