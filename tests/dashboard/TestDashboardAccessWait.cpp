#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/DashboardViewModel.h"
#include "platform/OwnedTask.h"
#include "platform/PimAccessQuestions.h"
#include "platform/PimStore.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTest>
#include <QTimer>

#include <memory>

// A calendar or reminders tile whose source failed while its access question is still open
// waits for the answer, loading, instead of saying that the source is unavailable.
class TestDashboardAccessWait : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    static DashboardViewModel::TileLoadState::Kind loadKind(const DashboardViewModel& model, const QString& slug)
    {
        const std::optional<DashboardViewModel::TileEntry> entry = model.entryForSlug(slug);
        return entry ? entry->loadState.kind : DashboardViewModel::TileLoadState::Kind::Idle;
    }
    static bool showsError(const DashboardViewModel& model, const QString& slug)
    {
        const std::optional<DashboardViewModel::TileEntry> entry = model.entryForSlug(slug);
        return entry && entry->payload && entry->payload->state == DashboardTileState::Error;
    }

    static bool needsAccess(const DashboardViewModel& model, const QString& slug)
    {
        const std::optional<DashboardViewModel::TileEntry> entry = model.entryForSlug(slug);
        return entry && entry->payload && entry->payload->state == DashboardTileState::NeedsPermission;
    }

    static bool othersSettled(const DashboardViewModel& model, const QString& except)
    {
        if (model.tiles().isEmpty())
            return false;
        for (const DashboardViewModel::TileEntry& entry : model.tiles()) {
            const auto kind = entry.loadState.kind;
            if (entry.manifest.slug != except
                && (kind == DashboardViewModel::TileLoadState::Kind::Idle || kind == DashboardViewModel::TileLoadState::Kind::Loading))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }
    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void tileWaitsForItsQuestion_data()
    {
        QTest::addColumn<int>("entity");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("reminders allowed") << int(PimEntity::Reminders) << QStringLiteral("dash_reminders")
                                           << QStringLiteral("dash_calendar") << true;
        QTest::newRow("calendar allowed") << int(PimEntity::Events) << QStringLiteral("dash_calendar")
                                          << QStringLiteral("dash_reminders") << true;
        // Fetched again it would ask again, a question after every refusal.
        QTest::newRow("reminders refused") << int(PimEntity::Reminders) << QStringLiteral("dash_reminders")
                                           << QStringLiteral("dash_calendar") << false;
        QTest::newRow("calendar refused") << int(PimEntity::Events) << QStringLiteral("dash_calendar")
                                          << QStringLiteral("dash_reminders") << false;
    }
    void tileWaitsForItsQuestion()
    {
        QFETCH(int, entity);
        QFETCH(QString, waiting);
        QFETCH(QString, other);
        QFETCH(bool, allowed);
        QTimer answer;
        answer.setSingleShot(true);
        QCoro::Task<bool> question = PimAccessQuestions::shared().ask(PimEntity(entity), [&answer, allowed](PimEntity) -> QCoro::Task<bool> {
            CancelToken token;
            co_await token.signal(&answer, &QTimer::timeout);
            co_return allowed;
        });
        QVERIFY(PimAccessQuestions::shared().isOpen(PimEntity(entity)));

        DashboardViewModel model;
        model.bindBackend(m_endpoint.get());
        // The stand-in has no bridge: the other kind's tile fails as soon as it is read.
        QTRY_VERIFY_WITH_TIMEOUT(showsError(model, other), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(model.tileFetchCount(waiting) >= 1, 20000);
        const int fetched = model.tileFetchCount(waiting);
        // Every other tile has been read, so the waiting tile's own reply has come too.
        QTRY_VERIFY_WITH_TIMEOUT(othersSettled(model, waiting), 20000);
        QVERIFY(!showsError(model, waiting));
        QCOMPARE(loadKind(model, waiting), DashboardViewModel::TileLoadState::Kind::Loading);

        answer.start(0);
        QTRY_VERIFY(question.isReady());
        if (allowed) {
            QTRY_VERIFY_WITH_TIMEOUT(model.tileFetchCount(waiting) > fetched, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(showsError(model, waiting), 20000);
            return;
        }
        // The refusal is stored as the asker stores it; the tile says access is needed.
        PimStore::setAuthorization(PimEntity(entity), PimAuthorizationStatus::Denied);
        QTRY_VERIFY(needsAccess(model, waiting));
        QVERIFY2(model.entryForSlug(waiting)->payload->message.value_or(QString()).endsWith(QStringLiteral(" access is needed.")),
                 qPrintable(model.entryForSlug(waiting)->payload->message.value_or(QString())));
        QCoreApplication::processEvents();
        QCOMPARE(model.tileFetchCount(waiting), fetched);
        PimStore::setAuthorization(PimEntity(entity), PimAuthorizationStatus::NotDetermined);
    }
};

KAVO_TEST(TestDashboardAccessWait)
#include "TestDashboardAccessWait.moc"
