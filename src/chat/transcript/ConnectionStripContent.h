#pragma once

#include "app/TrustSeverity.h"
#include "chat/engine/ConnectionState.h"
#include "chat/engine/VoiceSessionState.h"

#include <QString>

#include <optional>

class ChatViewModel;

// The one line of the strip column about sending, the chat stream and hands-free voice:
// a harmless ongoing condition (progress) or a toned banner.
struct ConnectionStripContent
{
    enum class Kind { progress, banner };

    Kind kind = Kind::progress;
    QString text;
    TrustSeverity severity = TrustSeverity::info;
    // The stream gave up: the row offers to reconnect, since nothing retries on its own.
    bool offersReconnect = false;
    // A voice failure stays true only until the user lets it go: the row offers to dismiss it.
    bool offersDismiss = false;

    static ConnectionStripContent progress(const QString& text);
    static ConnectionStripContent banner(const QString& text, TrustSeverity severity);

    bool operator==(const ConnectionStripContent&) const = default;
};

// Everything the strip's decision reads, gathered from the view model, the view and the
// hands-free session.
struct ConnectionStripInputs
{
    std::optional<QString> sendError;
    bool interruptedStripVisible = false;
    ConnectionState connectionState = ConnectionState::connected();
    QString duplexState = QStringLiteral("idle");
    QString duplexPartialTranscript;
    QString voiceError;
    VoiceSessionState sessionState = VoiceSessionState::idle;
    QString statusDetail;
    bool isSessionActive = false;
    QString partialTranscript;

    // The view model's part; the view's and the session's fields keep their defaults.
    static ConnectionStripInputs fromViewModel(const ChatViewModel& viewModel);
};

// The first rule that applies, in order of priority; nothing when the row is absent.
std::optional<ConnectionStripContent> connectionStripContent(const ConnectionStripInputs& inputs);

// Each white-space separated word with its first letter upper case and the rest lower case.
QString capitalizedWords(const QString& text);
