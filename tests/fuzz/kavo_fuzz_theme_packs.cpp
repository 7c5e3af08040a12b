#include "FuzzTarget.h"

KAVO_FUZZ_TARGET(themePacks)
