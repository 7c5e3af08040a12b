// Speech text chunking, synthesis request bodies and error texts.
#include "voice/TTSManager.h"

#include "platform/JsonMembers.h"
#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"

#include <QChar>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

QString collapsedSpeechText(const QString& text)
{
    static const QRegularExpression whitespaceRun(QStringLiteral("\\s+"));
    QString collapsed = text;
    collapsed.replace(whitespaceRun, QStringLiteral(" "));
    return collapsed.trimmed();
}

// The first `keep` pieces stay; the rest are joined with single spaces into one more piece.
QStringList joinSpeechOverflow(const QStringList& pieces, int limit)
{
    if (pieces.size() <= limit)
        return pieces;
    QStringList out = pieces.mid(0, limit - 1);
    out.append(pieces.mid(limit - 1).join(QLatin1Char(' ')));
    return out;
}

bool isSentenceTerminator(QChar character)
{
    return character == u'.' || character == u'!' || character == u'?';
}

std::optional<QString> speechPrefString(const QJsonObject& prefs, const QString& key)
{
    const QJsonValue value = prefs.value(key);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// Synthesis bodies take numbers only as JSON numbers; a text counts as absent.
std::optional<double> speechPrefNumber(const QJsonObject& prefs, const QString& key)
{
    const QJsonValue value = prefs.value(key);
    if (value.isDouble())
        return value.toDouble();
    return std::nullopt;
}

} // namespace

QStringList TTSManager::splitSentences(const QString& text, int maxChunks)
{
    const QString collapsed = collapsedSpeechText(text);
    if (collapsed.isEmpty())
        return {};
    if (maxChunks < 1)
        return {collapsed};
    // Walks the characters by their offsets and cuts sentences out of the text, so a long reply
    // costs no string per character.
    QList<qsizetype> marks{0};
    marks.reserve(collapsed.size() + 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, collapsed);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        marks.append(at);
    const auto isBlank = [&collapsed](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (!collapsed.at(i).isSpace())
                return false;
        }
        return true;
    };
    QStringList sentences;
    qsizetype start = 0;
    const qsizetype count = marks.size() - 1;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype from = marks.at(i);
        const qsizetype to = marks.at(i + 1);
        if (to - from != 1 || !isSentenceTerminator(collapsed.at(from)))
            continue;
        const bool last = i + 1 == count;
        if (last || isBlank(to, marks.at(i + 2))) {
            const QString sentence = collapsed.mid(start, to - start).trimmed();
            if (!sentence.isEmpty())
                sentences.append(sentence);
            start = to;
        }
    }
    const QString current = collapsed.mid(start);
    const QString rest = current.trimmed();
    if (!rest.isEmpty())
        sentences.append(rest);
    if (sentences.isEmpty())
        return {collapsed};
    return joinSpeechOverflow(sentences, maxChunks);
}

QStringList TTSManager::packSentences(const QString& text, int maxChars, int maxPieces)
{
    const QStringList sentences = splitSentences(text, 64);
    if (sentences.isEmpty())
        return {};
    if (maxChars < 1)
        return splitSentences(text, maxPieces);
    const int half = maxChars / 2;
    QStringList pieces;
    QString current;
    qsizetype currentLength = 0;
    for (const QString& sentence : sentences) {
        const qsizetype sentenceLength = GraphemeText::count(sentence);
        if (current.isEmpty()) {
            current = sentence;
            currentLength = sentenceLength;
            continue;
        }
        if (currentLength >= maxChars) {
            pieces.append(current);
            current = sentence;
            currentLength = sentenceLength;
            continue;
        }
        const qsizetype candidateLength = currentLength + 1 + sentenceLength;
        if (candidateLength <= maxChars || currentLength < half) {
            current += QLatin1Char(' ') + sentence;
            currentLength = candidateLength;
        } else {
            pieces.append(current);
            current = sentence;
            currentLength = sentenceLength;
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return joinSpeechOverflow(pieces, std::max(1, maxPieces));
}

std::optional<QJsonObject> TTSManager::synthesizeRequestBody(const QString& engine, const QString& text,
                                                             const QJsonObject& prefs)
{
    QJsonObject body{{QStringLiteral("text"), text}};
    if (engine == QLatin1String("mlx_audio")) {
        body.insert(QStringLiteral("tts_engine"), QStringLiteral("mlx_audio"));
        body.insert(QStringLiteral("voice"), speechPrefString(prefs, QStringLiteral("mlx_audio_voice")).value_or(QString()));
        body.insert(QStringLiteral("speed"), speechPrefNumber(prefs, QStringLiteral("mlx_audio_speed")).value_or(1.0));
        return body;
    }
    if (engine == QLatin1String("chatterbox")) {
        const std::optional<QString> voice = speechPrefString(prefs, QStringLiteral("chatterbox_voice"));
        if (!voice || voice->isEmpty())
            return std::nullopt;
        body.insert(QStringLiteral("tts_engine"), QStringLiteral("chatterbox"));
        body.insert(QStringLiteral("voice"), *voice);
        body.insert(QStringLiteral("variant"),
                    speechPrefString(prefs, QStringLiteral("chatterbox_variant")).value_or(QStringLiteral("turbo")));
        body.insert(QStringLiteral("language_id"),
                    speechPrefString(prefs, QStringLiteral("chatterbox_language_id")).value_or(QStringLiteral("en")));
        const QJsonValue tags = prefs.value(QStringLiteral("chatterbox_allow_tags"));
        body.insert(QStringLiteral("allow_tags"), tags.isBool() ? tags.toBool() : false);
        return body;
    }
    body.insert(QStringLiteral("tts_engine"), QStringLiteral("supertonic"));
    const QString userVoiceKey = QStringLiteral("kavo_supertonic_voice");
    QString voice = QStringLiteral("M1");
    if (UserDefaults::standard().contains(userVoiceKey)) {
        voice = UserDefaults::standard().stringValue(userVoiceKey);
    } else if (const std::optional<QString> pref = speechPrefString(prefs, QStringLiteral("supertonic_voice"));
               pref && !pref->isEmpty()) {
        voice = *pref;
    }
    body.insert(QStringLiteral("voice"), voice);
    body.insert(QStringLiteral("lang"), speechPrefString(prefs, QStringLiteral("supertonic_lang")).value_or(QStringLiteral("en")));
    body.insert(QStringLiteral("speed"), speechPrefNumber(prefs, QStringLiteral("supertonic_speed")).value_or(1.05));
    const std::optional<double> steps = speechPrefNumber(prefs, QStringLiteral("supertonic_total_steps"));
    body.insert(QStringLiteral("steps"), steps && std::isfinite(*steps) ? qint64(std::trunc(*steps)) : qint64(5));
    return body;
}

QString TTSManager::synthesizeErrorText(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return body.isEmpty() ? QStringLiteral("Synthesis returned no audio.") : QStringLiteral("Synthesis failed.");
    const QJsonValue error = object->value(QStringLiteral("error"));
    const QString text = error.isString() ? error.toString().trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("Synthesis failed.") : text;
}

std::chrono::milliseconds TTSManager::synthesisTimeout(const QString& engine, bool isChunk)
{
    using std::chrono::seconds;
    if (engine == QLatin1String("chatterbox"))
        return isChunk ? seconds(180) : seconds(900);
    return isChunk ? seconds(60) : seconds(300);
}

QString TTSManager::chooseEngine(const QJsonObject& prefs)
{
    const QJsonValue ttsEngine = prefs.value(QStringLiteral("tts_engine"));
    const QJsonValue engine = prefs.value(QStringLiteral("engine"));
    QString chosen;
    if (ttsEngine.isString())
        chosen = ttsEngine.toString();
    else if (engine.isString())
        chosen = engine.toString();
    chosen = chosen.toLower();
    static const QStringList known{QStringLiteral("apple"), QStringLiteral("supertonic"), QStringLiteral("chatterbox"),
                                   QStringLiteral("mlx_audio")};
    if (known.contains(chosen))
        return chosen;
    const QJsonValue useSupertonic = prefs.value(QStringLiteral("use_supertonic_tts"));
    return useSupertonic.isBool() && useSupertonic.toBool() ? QStringLiteral("supertonic") : QStringLiteral("apple");
}
