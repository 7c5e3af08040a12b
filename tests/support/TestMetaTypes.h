#pragma once

#include "chat/engine/MultipartMessageResponse.h"
#include "chat/engine/WebUnlockUIState.h"
#include "design/MotionAnimation.h"

#include <QMetaType>
#include <QString>
#include <QTest>

#include <optional>

// Types that the data tables of more than one test file carry. Sources compile in batches, so
// each is declared once, here.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<MultipartMessageResponse>)
Q_DECLARE_METATYPE(MotionAnimation)
Q_DECLARE_METATYPE(WebUnlockUIState)

namespace QTest {
template<>
inline char* toString(const WebUnlockUIState& state)
{
    return qstrdup(qPrintable(state.debugName()));
}
} // namespace QTest
