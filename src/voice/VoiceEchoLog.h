#pragma once

#include "platform/Log.h"

// The echo canceller, its pipeline and the barge-in detector log under "VoiceAEC".
KAVO_DECLARE_LOGGING_CATEGORY(lcVoiceAEC)
