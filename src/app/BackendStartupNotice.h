#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QString>

#include <functional>

class BackendEndpoint;
class QJsonObject;

// Once per backend launch, reads what the backend had to do at its start that the user must
// know of (a database it could not read, kept aside and replaced; a settings file it could read
// only in part, kept aside as it was, and the settings it could not read) and hands that notice
// to `present`. A launch is told apart by its token.
class BackendStartupNotice : public QObject
{
    Q_OBJECT
public:
    explicit BackendStartupNotice(BackendEndpoint* backend, QObject* parent = nullptr);

    std::function<void(const QString& title, const QString& text)> present;

    // The notice for a /health reply, empty when there is nothing to say, and its title.
    static QString noticeText(const QJsonObject& health);
    static QString noticeTitle(const QJsonObject& health);

signals:
    // A launch's health was read (whether or not there was something to tell).
    void checked();

private:
    void onConnectionChanged();
    QCoro::Task<> check(CancelToken token);

    BackendEndpointRef m_backend;
    QString m_checkedToken;
    OwnedTask m_task;
};
