// Synthesis of a reply's remainder ahead of its playback.
#include "voice/TTSManager.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcTTSManager)

QCoro::Task<std::optional<TTSManager::PrefetchedVoiceChunk>>
TTSManager::prefetchRemainderChunk(CancelToken token, QString text, BackendEndpointRef backend,
                                   std::optional<QJsonObject> prefs, int maxChars, bool wholeText)
{
    std::optional<PrefetchedVoiceChunk> nothing;
    const std::optional<QUrl> baseURL = baseURLOf(backend.data());
    if (!baseURL)
        co_return nothing;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || token.isCancelled())
        co_return nothing;
    const QString authToken = backend ? endpointAuthToken(backend) : QString();

    QJsonObject preferences;
    if (prefs && !prefs->isEmpty()) {
        preferences = *prefs;
    } else {
        BackendRequest request;
        request.url = *backendURL(QStringLiteral("preferences"), baseURL);
        request.origin = *baseURL;
        request.authToken = authToken;
        const QPointer<QNetworkAccessManager> session(m_session);
        const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
        std::optional<QJsonObject> fetched;
        if (reply.data)
            fetched = jsonObjectOf(*reply.data);
        if (!fetched) {
            qCCritical(lcTTSManager) << "Prefetch prefs fetch failed; skipping remainder prefetch";
            co_return nothing;
        }
        preferences = *fetched;
    }
    token.throwIfCancelled();

    const QString engine = chooseEngine(preferences);
    if (engine == QLatin1String("apple")) {
        qCInfo(lcTTSManager).noquote() << "Prefetch skipped; engine=" + engine + " has no WAV pack path";
        co_return nothing;
    }
    if (engine == QLatin1String("chatterbox") && stringMember(preferences, QStringLiteral("chatterbox_voice")).isEmpty()) {
        qCCritical(lcTTSManager) << "Prefetch skipped; Chatterbox voice unset";
        co_return nothing;
    }
    QString piece = trimmed;
    if (!wholeText) {
        const QStringList pieces = packSentences(trimmed, maxChars, 6);
        piece.clear();
        if (!pieces.isEmpty())
            piece = pieces.first();
    }
    if (piece.trimmed().isEmpty()) {
        qCCritical(lcTTSManager) << "Prefetch skipped; splitPacked produced no chunks";
        co_return nothing;
    }
    const std::optional<QJsonObject> body = synthesizeRequestBody(engine, piece, preferences);
    if (!body)
        co_return nothing;
    token.throwIfCancelled();

    using std::chrono::seconds;
    const bool chatterbox = engine == QLatin1String("chatterbox");
    std::chrono::milliseconds timeout = chatterbox ? seconds(180) : seconds(60);
    if (wholeText)
        timeout = chatterbox ? seconds(900) : seconds(300);
    const SynthesisResult result = co_await token.task(postSynthesis(token, *body, *baseURL, authToken, timeout));
    if (!result.isAudio()) {
        qCCritical(lcTTSManager).noquote()
            << QStringLiteral("Prefetch synthesize failed status=%1 bytes=%2 engine=%3 err=%4")
                   .arg(result.status)
                   .arg(result.data.size())
                   .arg(engine, synthesizeErrorText(result.data));
        co_return nothing;
    }
    if (result.data.size() > kMaxWAVBytes) {
        qCCritical(lcTTSManager).noquote() << QStringLiteral("Prefetch WAV exceeds cap bytes=%1; dropping").arg(result.data.size());
        co_return nothing;
    }
    PrefetchedVoiceChunk chunk;
    chunk.packText = piece;
    chunk.data = result.data;
    chunk.engine = engine;
    co_return chunk;
}
