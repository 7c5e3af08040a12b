#pragma once

#include <QByteArray>
#include <QString>

struct BackendRequest;

// What the backend asks of a change the device owner confirmed with their password:
// "<nonce>:<mac>", the mac an HMAC-SHA256 of the nonce, the backend's auth token and the exact
// request (method, encoded path, body) under a key made for this launch. The backend accepts each
// nonce once, and the token ties a proof to one backend process, so a proof cannot be sent again.
// The key reaches the backend only through its launch environment; it is never written or logged.
namespace OwnerProof {

inline constexpr char kHeader[] = "X-Kavo-Owner-Proof";
inline constexpr char kEnvironmentName[] = "KAVO_OWNER_KEY";

// This launch's key, hex; the same for the whole process.
QByteArray launchKey();
// The proof with `nonce` (32 hex digits).
QByteArray proofFor(const QByteArray& nonce, const QString& authToken, const QByteArray& method,
                    const QByteArray& encodedPath, const QByteArray& body);
// Whether `proof` is a proof of this request under this launch's key, whatever its nonce.
bool isProofOf(const QByteArray& proof, const QString& authToken, const QByteArray& method,
               const QByteArray& encodedPath, const QByteArray& body);
// Adds a proof with a fresh nonce for the request as it stands (call after its body is set).
void sign(BackendRequest& request);

} // namespace OwnerProof
