// The Lumil evaluator: forms evaluated in closures, name lookup and binding, lambda and object application.
// Nothing here is an error: what cannot be evaluated evaluates to itself or to nil.
#pragma once
#include "common/script/value.h"

lVal *lEval(lClosure *c, lVal *v);
lVal *lResolveSym(uint32_t closure, lVal *sym);   // the bound value, or sym itself when unbound
lVal *lDefineClosureSym(uint32_t closure, const char name[16]);   // the binding's cell in that closure
void lDefineVal(lClosure *c, const char *name, lVal *v);
lVal *lLambda(lClosure *c, lVal *args, lClosure *callee);
lVal *lEvalBody(lClosure *c, lVal *forms);   // each form up to a nil element; the last result
lVal *lApply(lClosure *c, lVal *list, lVal *(*fn)(lClosure *, lVal *));
