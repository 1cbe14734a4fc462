// The script key table: the script array `input-keydown` of 256 handlers indexed by keyboard scancode,
// which the client script fills and users override. A key press calls its entry with the scancode.
#pragma once
#include "common/script/value.h"

// Evaluates ((arr-ref input-keydown sc) sc) in the root closure and returns the result. An unbound key
// gives whatever the runtime gives for an empty entry; without a root nothing is evaluated (nil).
lVal *keybindCall(int scancode);
