#pragma once

#include "platform/Log.h"

// The main content view's log category, shared by its sources.
KAVO_DECLARE_LOGGING_CATEGORY(lcContentView)
