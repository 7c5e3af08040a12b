#pragma once

#include <QByteArray>

struct BackendRequest;

// What the backend asks of a change the device owner confirmed with their password: an
// HMAC-SHA256 of the exact request (method, encoded path, body) under a key made for this launch.
// The key reaches the backend only through its launch environment; it is never written or logged.
namespace OwnerProof {

inline constexpr char kHeader[] = "X-Kavo-Owner-Proof";
inline constexpr char kEnvironmentName[] = "KAVO_OWNER_KEY";

// This launch's key, hex; the same for the whole process.
QByteArray launchKey();
// Hex HMAC of "<method>\n<encoded path>\n<body>".
QByteArray proofFor(const QByteArray& method, const QByteArray& encodedPath, const QByteArray& body);
// Adds the proof header for the request as it stands (call after its body is set).
void sign(BackendRequest& request);

} // namespace OwnerProof
