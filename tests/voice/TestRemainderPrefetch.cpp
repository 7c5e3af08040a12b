#include "VoiceTestSupport.h"

#include "app/BackendEndpointRef.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/WavAudio.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "voice/TTSManager.h"

#include <QTest>

// Synthesis of a reply's remainder ahead of its playback, against the stand-in.
class TestRemainderPrefetch : public QObject
{
    Q_OBJECT

private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    std::optional<TTSManager::PrefetchedVoiceChunk> prefetch(BackendEndpoint* backend, const QString& text,
                                                             std::optional<QJsonObject> prefs, bool wholeText)
    {
        TTSManager manager;
        bool done = false;
        std::optional<TTSManager::PrefetchedVoiceChunk> result;
        OwnedTask task;
        BackendEndpointRef endpoint(backend);
        task.start([&](CancelToken token) -> QCoro::Task<> {
            result = co_await token.task(manager.prefetchRemainderChunk(token, text, endpoint, prefs, 40, wholeText));
            done = true;
        });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 60000); }();
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
    }

    void theFirstPackedPieceIsSynthesised()
    {
        const QString text = QStringLiteral("Here is the rest of it. It goes on for a while. And then it ends.");
        const auto chunk = prefetch(m_endpoint.get(), text, QJsonObject{{"tts_engine", "Supertonic"}}, false);
        QVERIFY(chunk);
        QCOMPARE(chunk->engine, QStringLiteral("supertonic"));
        QCOMPARE(chunk->packText, TTSManager::packSentences(text, 40, 6).first());
        QVERIFY(WavAudio::parse(chunk->data, TTSManager::kMaxWAVBytes));
    }

    void theWholeRemainderWhenAsked()
    {
        const QString text = QStringLiteral("One piece only. However long it is, it stays whole.");
        const auto chunk = prefetch(m_endpoint.get(), QStringLiteral("  ") + text + QStringLiteral("\n"),
                                    QJsonObject{{"tts_engine", "supertonic"}}, true);
        QVERIFY(chunk);
        QCOMPARE(chunk->packText, text);
    }

    void nothingToPrefetch_data()
    {
        QTest::addColumn<bool>("withBackend");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonObject>("prefs");
        QTest::newRow("no backend address") << false << "Some text." << QJsonObject{{"tts_engine", "supertonic"}};
        QTest::newRow("blank remainder") << true << " \n " << QJsonObject{{"tts_engine", "supertonic"}};
        QTest::newRow("system voice") << true << "Some text." << QJsonObject{{"tts_engine", "apple"}};
        QTest::newRow("chatterbox without a voice") << true << "Some text." << QJsonObject{{"tts_engine", "chatterbox"}};
    }

    void nothingToPrefetch()
    {
        QFETCH(bool, withBackend);
        QFETCH(QString, text);
        QFETCH(QJsonObject, prefs);
        StaticBackendEndpoint notReady;
        QVERIFY(!prefetch(withBackend ? static_cast<BackendEndpoint*>(m_endpoint.get()) : &notReady, text, prefs, false));
    }

    void aRefusedSynthesisGivesNothing()
    {
        QCOMPARE(voiceTestRequest(m_backend.baseUrl(), m_backend.token(), "POST", "test/tts/unavailable",
                                  QJsonObject{{"engine", "mlx_audio"}, {"unavailable", true}})
                     .first,
                 200);
        QVERIFY(!prefetch(m_endpoint.get(), QStringLiteral("Some text."), QJsonObject{{"tts_engine", "mlx_audio"}}, false));
    }

    void preferencesAreReadWhenNoneAreHandedIn()
    {
        QCOMPARE(voiceTestRequest(m_backend.baseUrl(), m_backend.token(), "POST", "preferences",
                                  QJsonObject{{"tts_engine", "supertonic"}})
                     .first,
                 200);
        const auto chunk = prefetch(m_endpoint.get(), QStringLiteral("Read from the backend."), std::nullopt, false);
        QVERIFY(chunk);
        QCOMPARE(chunk->engine, QStringLiteral("supertonic"));
    }
};

KAVO_TEST(TestRemainderPrefetch)
#include "TestRemainderPrefetch.moc"
