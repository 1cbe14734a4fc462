// The Lumil evaluator: forms evaluated in closures, name lookup and binding, lambda and object application.
// Nothing here is an error: what cannot be evaluated evaluates to itself or to nil.
#pragma once
#include "common/script/value.h"

lVal *lEval(lClosure *c, lVal *v);
lVal *lResolveSym(uint32_t closure, lVal *sym);   // the bound value, or sym itself when unbound
lVal *lDefineClosureSym(uint32_t closure, const char name[16]);   // the binding's cell in that closure
void lDefineVal(lClosure *c, const char *name, lVal *v);
// Bumped by everything that hands out a closure's binding list or its symbols (cl, symbol-table,
// match-sym): a frame whose list may have been handed out leaves it to the collector.
extern uint32_t lFrameEscapes;
lVal *lLambda(lClosure *c, lVal *args, lClosure *callee);
lVal *lEvalBody(lClosure *c, lVal *forms);   // each form up to a nil element; the last result
// Lookups in root closures go through a cache that finds exactly what the walk finds. Whatever rewires a
// list in place (set-car!, set-cdr!, undefine!, the collector, lInit) calls this; plain appends need not.
void lBindingsChanged();
extern bool optionSymbolCache;   // on by default; off only to measure what it saves
lVal *lApply(lClosure *c, lVal *list, lVal *(*fn)(lClosure *, lVal *));

// Untrusted text (a remote console line): one evaluation under limits on evaluation steps and on records
// taken from the pools. Over either limit it stops with one message and gives nil; so does the depth guard.
// The defaults let every library and game script run unhindered. Call it outside any other evaluation: it
// may collect first (lGCBeforeBudget, gc.h), keeping c and the form but nothing else the caller holds.
constexpr uint32_t LBUDGET_STEPS  = 4000000;
constexpr uint32_t LBUDGET_ALLOCS = 49152;   // three quarters of the value pool
lVal *lEvalBudget(lClosure *c, lVal *form, uint32_t maxSteps = LBUDGET_STEPS, uint32_t maxAllocs = LBUDGET_ALLOCS);
// Reads the text and evaluates its forms as (begin . forms) in c, the reading counted in the same budget.
lVal *lEvalTextBudget(lClosure *c, const char *text, uint32_t maxSteps = LBUDGET_STEPS, uint32_t maxAllocs = LBUDGET_ALLOCS);
// Whether the last of the two above was stopped (by either limit, the depth guard or a full pool) rather
// than ending with its result: a host then knows that running the same text again would stop again.
extern bool lEvalStopped;
