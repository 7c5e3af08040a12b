#pragma once

#include "app/IntentNotifications.h"

#include <QString>

#include <optional>


// "Ask Kavo": opens the quick panel, with the trimmed prompt when it is not blank.
struct AskKavoIntent
{
    static inline const QString title = QStringLiteral("Ask Kavo");
    std::optional<QString> prompt;
    void perform() const;
};

// "Quick Capture to Kavo": files the note (its first 4000 characters, untrimmed) as a capture.
struct QuickCaptureIntent
{
    static inline const QString title = QStringLiteral("Quick Capture to Kavo");
    static constexpr qsizetype maxNoteCharacters = 4000;
    QString note;
    void perform() const;
};

// "Open Kavo Inbox": the main window's activity pane.
struct OpenProactiveInboxIntent
{
    static inline const QString title = QStringLiteral("Open Kavo Inbox");
    void perform() const;
};
