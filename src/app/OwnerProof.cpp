#include "app/OwnerProof.h"

#include "app/BackendRequest.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <array>

namespace OwnerProof {

QByteArray launchKey()
{
    static const QByteArray key = [] {
        std::array<quint32, 8> words{};
        QRandomGenerator::system()->fillRange(words.data(), words.size());
        return QByteArray(reinterpret_cast<const char*>(words.data()), int(sizeof(words))).toHex();
    }();
    return key;
}

QByteArray proofFor(const QByteArray& method, const QByteArray& encodedPath, const QByteArray& body)
{
    QMessageAuthenticationCode code(QCryptographicHash::Sha256, launchKey());
    code.addData(method + '\n' + encodedPath + '\n');
    code.addData(body);
    return code.result().toHex();
}

void sign(BackendRequest& request)
{
    const QByteArray body = request.jsonBody.value_or(request.rawBody.value_or(QByteArray()));
    request.extraHeaders.append(
        {QByteArray(kHeader), proofFor(request.method, request.url.path(QUrl::FullyEncoded).toUtf8(), body)});
}

} // namespace OwnerProof
