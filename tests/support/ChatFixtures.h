#pragma once

#include "chat/engine/ChatMessage.h"
#include "chat/engine/MultipartMessageResponse.h"
#include "chat/transcript/StatusStripFrame.h"
#include "design/MotionContextProvider.h"
#include "design/MotionPreference.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "text/MarkdownRenderer.h"

#include <QColor>
#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <optional>

// Building blocks that several chat tests share.

// A transcript message: written by the user or not, shown as `type`.
inline ChatMessage chatMessage(const QString& text, bool user = false, BubbleType type = BubbleType::agent)
{
    return ChatMessage(text, user, type);
}

inline ChatMessage userMessage(const QString& text)
{
    return ChatMessage(text, true, BubbleType::user);
}

inline ChatMessage agentMessage(const QString& text)
{
    return ChatMessage(text, false, BubbleType::agent);
}

// The decoded answer to a message upload.
inline MultipartMessageResponse multipartResponse(std::optional<bool> ok, std::optional<bool> queued,
                                                                 std::optional<QStringList> errors)
{
    MultipartMessageResponse response;
    response.ok = ok;
    response.queued = queued;
    response.fileErrors = errors;
    return response;
}

// Waits until a status strip's fade in or out is over.
inline void waitForStripFade()
{
    QTest::qWait(StatusStripFrame::fadeDurationMs() + 80);
}

// Reduced motion on or off and the motion preference (nothing removes it), in force at once.
inline void setMotionSettings(bool reduce, const std::optional<QString>& preference)
{
    MotionContextProvider::shared();
    ReduceMotion::shared().setOverride(reduce);
    if (preference)
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, *preference);
    else
        UserDefaults::standard().remove(MotionPreferenceStorage::key);
    QCoreApplication::processEvents();
}

// The colours markdown tests render with: body text, links and the code background.
inline const MarkdownColors kTestMarkdownColors{QColor(30, 30, 30), QColor(0, 100, 220), QColor(0, 0, 0, 26)};
