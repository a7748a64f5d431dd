#pragma once

#include "shred/ShredEngine.h"

// Hooks that overwrite each file once: the engine's decisions are the same
// for any pass count, and one pass is the quickest.
inline ShredHooks OnePass()
{
    ShredHooks hooks;
    hooks.passCount = 1;
    return hooks;
}
