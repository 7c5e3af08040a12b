#pragma once

#include "app/PaneAlert.h"

#include <QList>
#include <QString>
#include <QStringList>

// A Chatterbox voice profile as the backend lists it.
struct ChatterboxVoiceProfile
{
    QString id;
    QString name;
    bool operator==(const ChatterboxVoiceProfile&) const = default;
};

// One entry of the system voice picker: our "<locale>:<name>" identifier and its label.
struct AppleVoiceEntry
{
    QString id;
    QString name;
    bool operator==(const AppleVoiceEntry&) const = default;
};

// Everything the Audio pane shows; filled from the preferences, the user defaults and the
// backend's replies, changed only by AudioPrefsModel.
struct AudioPrefsState
{
    bool speakReplies = false;
    bool reachyEnabled = false;
    bool reachyRoutesReplies = false;
    bool reachyListenEnabled = false;
    bool reachyListenReady = false;
    bool reachyListenInstalling = false;
    bool isInstallingReachyListen = false;
    bool reachyListenPollScheduled = false;
    QString reachyListenLastError;
    bool reachyConversationArmed = false;
    bool reachyWorkerWarm = false;
    QString reachyLoopState = QStringLiteral("off");
    QString reachyAgentName = QStringLiteral("Assistant");
    QStringList reachyMissingGates;
    bool reachyUserStopped = false;
    QString reachyLastTranscript;
    QString reachyLastRejectReason;
    bool isStoppingReachyConversation = false;
    QString ttsEngine = QStringLiteral("apple");
    QString supertonicVoice = QStringLiteral("M1");
    double supertonicSpeed = 1.0;
    qint64 supertonicSteps = 8;
    QString supertonicLang = QStringLiteral("en");
    QString ttsVoiceID;
    bool voiceInsert = true;
    bool preferOnDevice = false;
    bool voiceDuplexBargeInEnabled = false;
    bool voiceConversationModeEnabled = false;
    bool voiceDuplexPartialTranscriptsEnabled = true;
    qint64 voiceDuplexForcedFinalizeMs = 500;
    qint64 voiceConversationIdleTimeoutS = 900;
    qint64 voiceConversationMaxSessionS = 3600;
    QList<AppleVoiceEntry> appleVoices;
    QStringList supertonicVoices;
    bool supertonicAvailable = false;
    bool chatterboxInstalled = false;
    QList<ChatterboxVoiceProfile> chatterboxVoices;
    QString chatterboxVoice;
    QString chatterboxVariant = QStringLiteral("turbo");
    QString chatterboxLanguageID = QStringLiteral("en");
    bool chatterboxAllowTags = false;
    QString mlxAudioStatus = QStringLiteral("unknown");
    QString mlxAudioDetail;
    QStringList mlxAudioVoices;
    QString mlxAudioVoice;
    bool isRepairingMlxAudio = false;
    bool isPreviewing = false;
    bool isImportingVoice = false;
    // Every failure of the pane, titled "Audio Settings".
    PaneAlert alert;
};
