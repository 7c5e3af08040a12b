#include "chat/transcript/ConnectionStripContent.h"

#include "chat/engine/ChatViewModel.h"

ConnectionStripContent ConnectionStripContent::progress(const QString& text)
{
    ConnectionStripContent content;
    content.kind = Kind::progress;
    content.text = text;
    return content;
}

ConnectionStripContent ConnectionStripContent::banner(const QString& text, TrustSeverity severity)
{
    ConnectionStripContent content;
    content.kind = Kind::banner;
    content.text = text;
    content.severity = severity;
    return content;
}

ConnectionStripInputs ConnectionStripInputs::fromViewModel(const ChatViewModel& viewModel)
{
    ConnectionStripInputs inputs;
    inputs.sendError = viewModel.sendError();
    inputs.interruptedStripVisible = viewModel.interruptedStripVisible();
    inputs.connectionState = viewModel.connectionState();
    inputs.duplexState = viewModel.duplexState();
    inputs.duplexPartialTranscript = viewModel.duplexPartialTranscript();
    return inputs;
}

QString capitalizedWords(const QString& text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        if (wordStart && !c.isLowSurrogate())
            result[i] = c.toUpper();
        wordStart = false;
    }
    return result;
}

std::optional<ConnectionStripContent> connectionStripContent(const ConnectionStripInputs& in)
{
    if (in.sendError && !in.sendError->isEmpty())
        return ConnectionStripContent::banner(*in.sendError, TrustSeverity::warn);
    if (in.interruptedStripVisible)
        return std::nullopt;
    switch (in.connectionState.kind()) {
    case ConnectionState::Kind::disconnected: {
        // The stream has stopped retrying by now: say so and offer the way back.
        ConnectionStripContent content = ConnectionStripContent::banner(
            QStringLiteral("Having trouble staying connected \u2014 click Reconnect to try again"), TrustSeverity::warn);
        content.offersReconnect = true;
        return content;
    }
    case ConnectionState::Kind::reconnecting: {
        const int attempt = in.connectionState.attempt();
        if (attempt >= 3)
            return ConnectionStripContent::banner(QStringLiteral("Reconnecting\u2026"), TrustSeverity::warn);
        if (attempt >= 1)
            return ConnectionStripContent::progress(QStringLiteral("Reconnecting\u2026"));
        break;
    }
    case ConnectionState::Kind::connected:
        break;
    }
    const auto dismissable = [](ConnectionStripContent content) {
        content.offersDismiss = true;
        return content;
    };
    if (!in.voiceError.isEmpty())
        return dismissable(ConnectionStripContent::banner(in.voiceError, TrustSeverity::warn));
    if (in.sessionState == VoiceSessionState::error || in.sessionState == VoiceSessionState::degraded) {
        if (!in.statusDetail.isEmpty())
            return dismissable(ConnectionStripContent::banner(in.statusDetail, TrustSeverity::warn));
        return dismissable(ConnectionStripContent::banner(QStringLiteral("Hands-free voice degraded \u2014 click the mic to retry"),
                                                          TrustSeverity::warn));
    }
    if (in.duplexState == QLatin1String("error"))
        return ConnectionStripContent::banner(QStringLiteral("Hands-free voice degraded \u2014 using standard chat audio"),
                                              TrustSeverity::warn);
    const QString partial = in.partialTranscript.trimmed();
    if (in.isSessionActive && !partial.isEmpty())
        return ConnectionStripContent::banner(QStringLiteral("Heard: ") + partial, TrustSeverity::info);
    if (!in.duplexPartialTranscript.isEmpty())
        return ConnectionStripContent::banner(QStringLiteral("Heard: ") + in.duplexPartialTranscript, TrustSeverity::info);
    if (in.isSessionActive) {
        const QString detail = in.statusDetail.trimmed();
        if (!detail.isEmpty())
            return ConnectionStripContent::progress(detail);
        return ConnectionStripContent::progress(QStringLiteral("Microphone live \u2014 hands-free voice"));
    }
    if (in.duplexState == QLatin1String("idle"))
        return std::nullopt;
    return ConnectionStripContent::banner(QStringLiteral("Voice: ") + capitalizedWords(in.duplexState), TrustSeverity::info);
}
