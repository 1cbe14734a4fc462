// The embedded game library script and its evaluation.
#include "common/game/svlib.h"

#include "common/script/root.h"
#include "common/script/eval.h"
#include "common/script/reader.h"
#include "embedded/game_script.h"

const char *svlibText() { return (const char *)game_script_svlib_lum_data; }

// The text is static: the reader's string record may point into it.
void svlibEval(lClosure *root) { lispEvalScript(root, svlibText()); }
