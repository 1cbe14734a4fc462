// The two printers: the write form (read back by the reader; the text of remote evaluation) and the display
// form (what the console shows). Output is cut at the buffer end and always NUL-terminated.
#pragma once
#include "common/script/value.h"

#include <cstddef>

// bufEnd is one past the last byte of the buffer. Both return the position of the terminating NUL.
char *lSWriteVal(lVal *v, char *buf, char *bufEnd);
char *lSDisplayVal(lVal *v, char *buf, char *bufEnd);
int bufPrintFloat(float f, char *buf, int size);   // "%.5f" without trailing zeros, at least one decimal
