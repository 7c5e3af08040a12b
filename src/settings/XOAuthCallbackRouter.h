#pragma once

#include <QObject>
#include <QUrl>

// Routes the X sign-in callback URL ("kavo://x-oauth/callback") to a waiting sign-in.
class XOAuthCallbackRouter : public QObject
{
    Q_OBJECT
public:
    static XOAuthCallbackRouter& shared();

    // True for every URL of the callback form, whether or not a sign-in was waiting for it.
    bool handleURL(const QUrl& url);

    // A sign-in in progress waits for the callback carrying `state`.
    void expect(const QString& state);

signals:
    void completed(const QString& code);
    void failed(const QString& error);

private:
    using QObject::QObject;
    QString m_expectedState;
};
