// The collector: stop-the-world mark and sweep over the six pools. Hosts call the trigger between
// evaluations, never during one; it collects once the pools' fill levels ask for it.
#pragma once
#include "common/script/value.h"

void lClosureGC();           // the trigger: counts calls and collects when the bound is reached
void lGCCollect();           // one collection now
int32_t lGCBound();          // calls left before the trigger collects (zero or less: the next call does)
void lGCReset();             // forgets the trigger's count (lInit)

// Before an evaluation under a budget (lEvalBudget): the records each pool must have free, below each
// pool's capacity, so that garbage left by earlier evaluations never makes one that fits its budget fail.
// The value pool must hold the whole allocation budget; the smaller pools three quarters of their slots
// (scripts never make natives). A smaller budget asks for no more than itself.
struct lBudgetAllowance {
	uint32_t vals, closures, strings, arrays, vecs, natives;
};
constexpr lBudgetAllowance LBUDGET_ALLOWANCE = {49152, 12288, 3072, 3072, 3072, 0};
static_assert(LBUDGET_ALLOWANCE.vals < VAL_LAST && LBUDGET_ALLOWANCE.closures < CLO_LAST && LBUDGET_ALLOWANCE.strings < STR_LAST &&
              LBUDGET_ALLOWANCE.arrays < ARR_LAST && LBUDGET_ALLOWANCE.vecs < VEC_LAST && LBUDGET_ALLOWANCE.natives < NFN_LAST);
bool lGCBudgetShort(uint32_t maxAllocs);   // some pool has fewer free records than its allowance
// Collects first when a pool is short and anything was taken since the last collection; only between
// evaluations, where nothing lives on the native stack alone. The closure and the form are kept.
void lGCBeforeBudget(lClosure *c, lVal *form, uint32_t maxAllocs);
extern bool optionBudgetCollect;   // on by default; off only to measure what it costs
