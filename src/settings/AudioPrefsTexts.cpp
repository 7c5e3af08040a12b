#include "settings/AudioPrefsTexts.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace AudioPrefsTexts {

QList<std::pair<QString, QString>> engines()
{
    return {{QStringLiteral("apple"), QStringLiteral("System voices")},
            {QStringLiteral("supertonic"), QStringLiteral("Supertonic")},
            {QStringLiteral("chatterbox"), QStringLiteral("Chatterbox")},
            {QStringLiteral("mlx_audio"), QStringLiteral("On-device speech")}};
}

bool isKnownEngine(const QString& engine)
{
    const auto all = engines();
    return std::any_of(all.begin(), all.end(), [&](const auto& entry) { return entry.first == engine; });
}

QStringList defaultSupertonicVoices()
{
    return {"M1", "F1", "M2", "F2", "M3", "M4", "M5", "F3", "F4", "F5"};
}

QString supertonicVoiceLabel(const QString& id)
{
    static const QString prefix = QStringLiteral("custom:");
    if (!id.startsWith(prefix))
        return id;
    QString rest = id.mid(prefix.size());
    if (rest.endsWith(QLatin1String(".json")))
        rest.chop(5);
    return rest.isEmpty() ? id : rest;
}

QList<VoiceOption> supertonicVoiceOptions(const QStringList& voices, const QString& selected)
{
    QList<VoiceOption> rows;
    QStringList custom;
    for (const QString& id : voices) {
        if (id.startsWith(QLatin1String("custom:")))
            custom.append(id);
        else
            rows.append({id, id, false});
    }
    if (!custom.isEmpty()) {
        rows.append({QString(), QString(), true});
        for (const QString& id : custom)
            rows.append({id, supertonicVoiceLabel(id), false});
    }
    if (!selected.isEmpty() && !voices.contains(selected))
        rows.append({selected, QStringLiteral("Unknown voice (") + selected + u')', false});
    return rows;
}

QString mlxAudioVoiceLabel(const QString& id)
{
    const qsizetype split = id.indexOf(u'_');
    if (split < 0)
        return id;
    const QString prefix = id.left(split);
    const QString rest = id.mid(split + 1);
    if (prefix.isEmpty() || rest.isEmpty())
        return id;
    QString region;
    const QChar first = prefix.front();
    if (first == u'a' || first == u'b') {
        region = first == u'a' ? QStringLiteral("US") : QStringLiteral("UK");
        region += prefix.endsWith(u'f') ? QStringLiteral(" female") : QStringLiteral(" male");
    } else {
        region = prefix;
    }
    // Capitalised form: first letter of each word upper case, the rest lower case.
    QString label = rest.toLower();
    bool startOfWord = true;
    for (QChar& c : label) {
        if (c.isSpace()) {
            startOfWord = true;
        } else if (startOfWord) {
            c = c.toUpper();
            startOfWord = false;
        }
    }
    return label + QStringLiteral(" (") + region + u')';
}

std::optional<ChatterboxVoiceProfile> chatterboxVoiceProfile(const QJsonObject& object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    const QJsonValue name = object.value(QLatin1String("name"));
    const QString label = name.isString() && !name.toString().isEmpty() ? name.toString() : id.toString();
    return ChatterboxVoiceProfile{id.toString(), label};
}

QList<AppleVoiceEntry> appleVoiceEntries(const QList<SystemVoiceInfo>& voices)
{
    QList<AppleVoiceEntry> entries;
    entries.reserve(voices.size());
    for (const SystemVoiceInfo& voice : voices) {
        const QString label = voice.language.isEmpty() ? voice.name
                                                        : voice.name + QStringLiteral(" (") + voice.language + u')';
        entries.append({voice.identifier, label});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&collator](const AppleVoiceEntry& a, const AppleVoiceEntry& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return entries;
}

QString reachyGateLabel(const QString& gate)
{
    static const QHash<QString, QString> labels{
        {"plugin_disabled", "enable Reachy Mini plugin"},
        {"listen_off", "turn on Talk through Reachy Mini"},
        {"play_replies_off", "turn on Play replies through Reachy Mini"},
        {"media_stack", "install robot listening support"},
        {"stt_not_ready", "wait for on-device speech (STT)"},
        {"daemon_url_invalid", "fix Robot address"},
        {"daemon_unreachable", "start the Reachy daemon"},
        {"apple_silicon_required", "not available on this computer"},
    };
    return labels.value(gate, gate);
}

QString reachyConversationStatusText(const AudioPrefsState& state)
{
    const QString& name = state.reachyAgentName;
    if (state.reachyUserStopped)
        return QStringLiteral("Conversation stopped. Turn Talk through Reachy Mini off and on in Plugins to resume.");
    if (!state.reachyRoutesReplies)
        return QStringLiteral("Turn on Play replies through Reachy Mini in Plugins so replies speak on the robot.");
    const QString& loop = state.reachyLoopState;
    if (loop == QLatin1String("connecting"))
        return QStringLiteral("Connecting to Reachy Mini microphone\u2026");
    if (loop == QLatin1String("waiting"))
        return QStringLiteral("Say \u201C") + name
               + QStringLiteral(", \u2026\u201D to start. Keep talking \u2014 say the name again after a pause.");
    if (loop == QLatin1String("listening"))
        return QStringLiteral("Listening\u2026 keep talking without repeating \u201C") + name + QStringLiteral("\u201D.");
    if (loop == QLatin1String("thinking"))
        return QStringLiteral("Thinking\u2026");
    if (loop == QLatin1String("speaking"))
        return QStringLiteral("Speaking on Reachy Mini\u2026");
    if (loop == QLatin1String("needs_setup"))
        return QStringLiteral("Talk through Reachy Mini needs setup (see below).");
    if (state.reachyListenReady)
        return QStringLiteral("Say \u201C") + name
               + QStringLiteral(", \u2026\u201D to start. Keep talking \u2014 say the name again after a pause. "
                                "Leave Kavo running.");
    return QStringLiteral("Talk through Reachy Mini is on \u2014 finish install if needed.");
}

QString reachyMissingGatesText(const AudioPrefsState& state)
{
    if (state.reachyMissingGates.isEmpty())
        return {};
    QStringList labels;
    for (const QString& gate : state.reachyMissingGates)
        labels.append(reachyGateLabel(gate));
    return QStringLiteral("Still needed: ") + labels.join(QStringLiteral("; ")) + u'.';
}

QString reachyLastHeardText(const AudioPrefsState& state)
{
    if (state.reachyLastRejectReason == QLatin1String("wake_not_heard"))
        return QStringLiteral("Heard \u201C") + state.reachyLastTranscript + QStringLiteral("\u201D \u2014 say \u201C")
               + state.reachyAgentName + QStringLiteral(", \u2026\u201D to start.");
    return QStringLiteral("Heard \u201C") + state.reachyLastTranscript + QStringLiteral("\u201D.");
}

} // namespace AudioPrefsTexts
