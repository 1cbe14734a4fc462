// The root closure that holds every native, constant and library definition, native registration, and the
// small entry points game code uses to define identifiers and call script functions.
#pragma once
#include "common/script/value.h"

extern lClosure *clRoot;

// Steps that belong to the game library (its natives and script) run here when set, after OS and ARCH;
// the game module sets it, since this library cannot depend on it. clRoot is not set yet while it runs:
// it works on the root it is given.
extern void (*lispCommonRootGame)(lClosure *root);

lClosure *lispCommonRoot();   // builds and fills a new root; the caller stores it in clRoot
lClosure *lispCoreRoot();     // its first steps alone: the core natives, π and PI, no library script
// An embedded script, evaluated as (begin . forms) in closure c. The text is static: the reader's string
// records may point into it.
void lispEvalScript(lClosure *c, const char *text);
void lAddNativeFunc(lClosure *c, const char *name, const char *args, const char *doc, lNFuncPtr fn);
void lispDefineID(const char *prefix, const char *name, int id);
lVal *lispCallFuncI(const char *name, int i);
