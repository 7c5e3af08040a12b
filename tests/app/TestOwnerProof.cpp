#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/OwnerProof.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

// The owner's proof against the real stand-in: each signed request counts once.
class TestOwnerProof : public QObject
{
    Q_OBJECT

    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    BackendRequest preferencesSave(const QJsonObject& changes)
    {
        const QUrl url = appendingPathSegments(m_backend.baseUrl(), QStringLiteral("preferences"));
        BackendRequest request = makeBackendRequest(BackendConnection{m_endpoint.get(), m_backend.baseUrl()}, url, "POST");
        request.jsonBody = QJsonDocument(changes).toJson(QJsonDocument::Compact);
        return request;
    }

    int send(const BackendRequest& request)
    {
        const std::optional<BackendReply> reply = awaitTask<BackendReply>(
            [&](CancelToken token) { return sendBackendRequest(token, sharedLoopbackSession(), request); });
        return reply && reply->status ? *reply->status : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
    }

    void aSignedChangeIsAcceptedOnce()
    {
        const QJsonObject on{{"allow_shell_execute", true}};
        BackendRequest signedOn = preferencesSave(on);
        OwnerProof::sign(signedOn);
        QCOMPARE(send(signedOn), 200);
        QCOMPARE(send(preferencesSave({{"allow_shell_execute", false}})), 200);
        // The same request with the same proof again: the switch stays off.
        QCOMPARE(send(signedOn), 403);
        BackendRequest signedAgain = preferencesSave(on);
        OwnerProof::sign(signedAgain);
        QCOMPARE(send(signedAgain), 200);
    }

    void eachSigningHasItsOwnNonce()
    {
        BackendRequest first = preferencesSave({{"allow_shell_execute", true}});
        BackendRequest second = first;
        OwnerProof::sign(first);
        OwnerProof::sign(second);
        const QByteArray firstProof = first.extraHeaders.constLast().second;
        const QByteArray secondProof = second.extraHeaders.constLast().second;
        QVERIFY(firstProof != secondProof);
        for (const QByteArray& proof : {firstProof, secondProof})
            QVERIFY(OwnerProof::isProofOf(proof, m_backend.token(), "POST", "/preferences", *first.jsonBody));
        QVERIFY(!OwnerProof::isProofOf(firstProof, QStringLiteral("another"), "POST", "/preferences", *first.jsonBody));
    }
};

KAVO_TEST(TestOwnerProof)
#include "TestOwnerProof.moc"
