#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

// The decoded reply of the multipart "message" upload; every key optional.
struct MultipartMessageResponse
{
    std::optional<bool> ok;
    std::optional<bool> queued;
    std::optional<QStringList> fileErrors;

    bool operator==(const MultipartMessageResponse&) const = default;
    // Nothing when the body is not an object or a known key has the wrong type.
    static std::optional<MultipartMessageResponse> decode(const QByteArray& body);
};
