// The Lumil reader: text to values. Permissive, never an error, never a read past the end of the text.
#pragma once
#include "common/script/value.h"

lVal *lRead(const char *text);            // list of all top-level forms; nil when the string pool is full
lVal *lReadString(lString *s);            // from s->data to the end or an unmatched ')'; advances s->data

