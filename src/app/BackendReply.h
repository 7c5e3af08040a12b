#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The raw outcome of one backend request. Nothing is set when no request went out.
struct BackendReply
{
    std::optional<QByteArray> data;  // the body; absent when nothing was sent or the exchange failed
    std::optional<int> status;       // the HTTP status; absent without an HTTP reply
    std::optional<QString> error;    // the transport error of a failed exchange (for the log)
    bool sent = false;               // a request went out
    bool timedOut = false;           // our own time-out ended it
    bool transferCancelled = false;  // the network layer dropped or cancelled it (not our time-out)
    std::optional<QByteArray> retryAfter; // the "Retry-After" header, when the reply had one
    std::optional<QByteArray> currentThreadHeader; // "X-Kavo-Current-Thread-Id", when present
    std::optional<QByteArray> etag;        // the "ETag" header, when present
    std::optional<QByteArray> contentType; // the "Content-Type" header, when present
    std::optional<QByteArray> truncatedHeader;     // "X-Kavo-Truncated", when present

    bool isOK() const { return status == 200; }
    bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
    // The backend could not write for a full disk: the same request may succeed once it has room.
    bool isDiskFull() const { return status == 507; }

    // The body as a JSON object or array; nothing for any other body.
    std::optional<QJsonValue> json() const;
    // The body as a JSON object; an empty object for anything else.
    QJsonObject jsonObject() const;
    // The "message" member of the body when it is a non-empty string.
    std::optional<QString> message() const;

    // The retry hint of a 429 reply in whole seconds (header, else the body's "retry_after").
    std::optional<int> retryAfterSeconds() const;
};

// The short text a feature shows when a request gave no usable reply.
QString backendFailureText(const BackendReply& reply);

// A feature's own texts for the ways a request can give no usable reply; each one left out
// falls back to backendFailureText.
struct BackendFailureTexts
{
    std::optional<QString> notSent;  // the backend was not ready, so nothing went out
    std::optional<QString> timedOut; // our own time-out ended the exchange
    std::optional<QString> noReply;  // the exchange failed without an HTTP reply
};

QString backendFailureText(const BackendReply& reply, const BackendFailureTexts& own);

// "Backend unavailable.": the text for a backend that did not answer at all.
QString backendUnavailableText();

// "Backend not ready. Try again in a moment.": the text for a request not sent, the backend
// not ready (starting, restarting or failed).
QString backendNotReadyText();
