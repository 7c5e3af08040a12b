#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/StaticBackendEndpoint.h"
#include "support/TestRegistry.h"

#include <QObject>
#include <QPointer>
#include <QTest>

#include <memory>

class TestBackendEndpointRef : public QObject
{
    Q_OBJECT

private slots:
    void emptyHandlesAreNull()
    {
        const BackendEndpointRef none;
        const BackendEndpointRef fromNull = nullptr;
        for (const BackendEndpointRef& ref : {none, fromNull}) {
            QVERIFY(ref.isNull());
            QVERIFY(!ref);
            QCOMPARE(ref.get(), nullptr);
            QVERIFY(ref == nullptr);
        }
    }

    void aLiveEndpointConvertsAndComparesLikeItsPointer()
    {
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:9"), "t");
        StaticBackendEndpoint other;
        BackendEndpoint* pointer = &endpoint;
        const BackendEndpointRef ref = pointer;
        const BackendEndpointRef copy = ref;

        QVERIFY(!ref.isNull());
        QVERIFY(bool(ref));
        QCOMPARE(ref.get(), pointer);
        const BackendEndpoint* converted = ref;
        QCOMPARE(converted, pointer);
        QVERIFY(ref == pointer);
        QVERIFY(ref == copy);
        QVERIFY(ref != BackendEndpointRef(&other));
        QCOMPARE(ref->authToken(), QStringLiteral("t"));

        BackendEndpointRef moved = ref;
        moved = &other;
        QCOMPARE(moved.get(), static_cast<BackendEndpoint*>(&other));
        moved.clear();
        QVERIFY(moved.isNull());
    }

    // The handle and every copy go null exactly when a guarded pointer does: as the endpoint
    // is destroyed, already inside its destroyed signal.
    void goesNullWhenTheEndpointIsDestroyed()
    {
        auto endpoint = std::make_unique<StaticBackendEndpoint>();
        const BackendEndpointRef ref = endpoint.get();
        const BackendEndpointRef copy = ref;
        const QPointer<BackendEndpoint> guarded = endpoint.get();
        bool sawDestroyed = false;
        connect(endpoint.get(), &QObject::destroyed, this, [&] {
            sawDestroyed = true;
            QCOMPARE(guarded.isNull(), true);
            QCOMPARE(ref.isNull(), guarded.isNull());
            QCOMPARE(ref.get(), guarded.data());
        });

        endpoint.reset();

        QVERIFY(sawDestroyed);
        QVERIFY(ref.isNull());
        QVERIFY(copy.isNull());
        QVERIFY(!ref);
        QCOMPARE(ref.get(), nullptr);
        QVERIFY(copy == nullptr);
    }

    void callsOnANullEndpointReadAsIdle()
    {
        QVERIFY(endpointState(nullptr).isIdle());
        QVERIFY(!baseURLOf(nullptr));
        QCOMPARE(endpointAuthToken(nullptr), QString());
        startEndpoint(nullptr);
        QVERIFY(!observeEndpointConnection(nullptr, this, [] {}));
    }

    void observingEndsWithItsContext()
    {
        StaticBackendEndpoint endpoint;
        int changes = 0;
        auto context = std::make_unique<QObject>();
        QVERIFY(observeEndpointConnection(&endpoint, context.get(), [&changes] { ++changes; }));

        endpoint.setReady(QUrl("http://127.0.0.1:9"), "t");
        const int whileObserved = changes;
        QVERIFY(whileObserved > 0);
        QVERIFY(endpointState(&endpoint).isReady());
        QCOMPARE(endpointAuthToken(&endpoint), QStringLiteral("t"));

        context.reset();
        endpoint.setIdle();
        QCOMPARE(changes, whileObserved);
    }
};

KAVO_TEST(TestBackendEndpointRef)
#include "TestBackendEndpointRef.moc"
