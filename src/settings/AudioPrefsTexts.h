#pragma once

#include "platform/SystemVoiceCatalog.h"
#include "settings/AudioPrefsState.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The Audio pane's computed texts and lists; pure functions of the pane's state.
namespace AudioPrefsTexts {

// The four engines in picker order: (identifier, label).
QList<std::pair<QString, QString>> engines();
bool isKnownEngine(const QString& engine);
QStringList defaultSupertonicVoices();

// A row of the Supertonic voice picker: a divider has an empty id and label.
struct VoiceOption
{
    QString id;
    QString label;
    bool divider = false;
    bool operator==(const VoiceOption&) const = default;
};
QString supertonicVoiceLabel(const QString& id);
QList<VoiceOption> supertonicVoiceOptions(const QStringList& voices, const QString& selected);

// "af_heart" → "Heart (US female)"; ids without one "_" stay as they are.
QString mlxAudioVoiceLabel(const QString& id);
std::optional<ChatterboxVoiceProfile> chatterboxVoiceProfile(const QJsonObject& object);

// The system voices as the picker lists them: "<name> (<language>)", sorted by label without
// regard to case (stable, so equal labels keep the system's order).
QList<AppleVoiceEntry> appleVoiceEntries(const QList<SystemVoiceInfo>& voices);

QString reachyGateLabel(const QString& gate);
QString reachyConversationStatusText(const AudioPrefsState& state);
QString reachyMissingGatesText(const AudioPrefsState& state);
QString reachyLastHeardText(const AudioPrefsState& state);

} // namespace AudioPrefsTexts
