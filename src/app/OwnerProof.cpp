#include "app/OwnerProof.h"

#include "app/BackendRequest.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <array>

namespace OwnerProof {

namespace {

QByteArray randomHex(size_t words)
{
    std::array<quint32, 8> buffer{};
    QRandomGenerator::system()->fillRange(buffer.data(), qsizetype(words));
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), int(words * sizeof(quint32))).toHex();
}

} // namespace

QByteArray launchKey()
{
    static const QByteArray key = randomHex(8);
    return key;
}

QByteArray proofFor(const QByteArray& nonce, const QString& authToken, const QByteArray& method,
                    const QByteArray& encodedPath, const QByteArray& body)
{
    QMessageAuthenticationCode code(QCryptographicHash::Sha256, launchKey());
    code.addData(nonce + '\n' + authToken.toUtf8() + '\n' + method + '\n' + encodedPath + '\n');
    code.addData(body);
    return nonce + ':' + code.result().toHex();
}

bool isProofOf(const QByteArray& proof, const QString& authToken, const QByteArray& method,
               const QByteArray& encodedPath, const QByteArray& body)
{
    const qsizetype colon = proof.indexOf(':');
    return colon > 0 && proof == proofFor(proof.left(colon), authToken, method, encodedPath, body);
}

void sign(BackendRequest& request)
{
    const QByteArray body = request.jsonBody.value_or(request.rawBody.value_or(QByteArray()));
    request.extraHeaders.append({QByteArray(kHeader), proofFor(randomHex(4), request.authToken, request.method,
                                                               request.url.path(QUrl::FullyEncoded).toUtf8(), body)});
}

} // namespace OwnerProof
