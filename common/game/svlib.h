// The game library script svlib.lum (event lists, block categories, throw flags, helpers, the 38 item types
// and the 32 recipes), built into both programs.
#pragma once

struct lClosure;

// Reads the embedded text and evaluates it as one (begin ...) form in root.
void svlibEval(lClosure *root);
// The embedded text, NUL-terminated.
const char *svlibText();
