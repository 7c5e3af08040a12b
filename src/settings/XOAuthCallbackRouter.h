#pragma once

#include <QUrl>

// Keeps the X sign-in callback address ("kavo://x-oauth/callback") away from the general URL
// handler. The sign-in itself completes at the backend's loopback callback, so a callback that
// reaches the application is consumed with no other effect.
class XOAuthCallbackRouter
{
public:
    static XOAuthCallbackRouter& shared();

    // True (consumed) exactly for a callback address; every other URL is for the caller to pass on.
    bool handleURL(const QUrl& url) const;

    // Scheme "kavo", host "x-oauth", path "/callback" or empty; letter case never matters.
    static bool isCallbackURL(const QUrl& url);

private:
    XOAuthCallbackRouter() = default;
};
