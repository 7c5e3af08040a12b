#pragma once

#include <QtGlobal>

// The test machines run as root, where the engine's sandbox cannot start; nor is there a GPU.
inline void startWebEngineWithoutSandbox()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
}
