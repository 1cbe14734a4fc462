// The collector: stop-the-world mark and sweep over the six pools. Hosts call the trigger between
// evaluations, never during one; it collects once the pools' fill levels ask for it.
#pragma once
#include "common/script/value.h"

void lClosureGC();           // the trigger: counts calls and collects when the bound is reached
void lGCCollect();           // one collection now
int32_t lGCBound();          // calls left before the trigger collects (zero or less: the next call does)
void lGCReset();             // forgets the trigger's count (lInit)
