// The native-stack depth guard shared by the evaluator, reader, printers and value copying. Past about three
// quarters of the thread's stack it prints one message and sets a sticky abort: every guarded step then
// gives up (evaluation yields nil) until the outermost guarded call returns, which clears it. A pool that
// runs out during an evaluation sets the same abort. Budgets for untrusted text hook in here too: steps
// pass lGuard (below) and every record of every pool is taken in one place (poolTake in value.cpp).
#pragma once
#include <cstdint>

extern int lGuardLevel;              // guarded calls currently on the native stack
extern bool lGuardAborted;           // sticky until lGuardLevel is back at 0
extern uintptr_t lGuardStackLimit;   // lowest frame address still allowed on this stack
extern int lEvalLevel;               // evaluations currently on the native stack

void lGuardStart();          // the outermost guarded call: finds the running thread's stack
void lGuardTrip();           // prints the message once and sets the abort
void lGuardReset();
void lGuardPoolFull();       // a pool ran out: ends the running evaluation, if there is one

// The budget of the running untrusted evaluation (see lEvalBudget in eval.h): evaluation steps and records
// taken from the pools. Spending either ends the evaluation with one message, like the depth guard.
extern bool lBudgetOn;
extern uint32_t lBudgetSteps, lBudgetAllocs;
bool lBudgetSpent();   // prints the message once and aborts; always true

// Where the native stack is now, for the depth test: the stack pointer where it can be read without setting
// up a frame (a frame pointer would cost every evaluation step two instructions), else the frame address.
__attribute__((always_inline)) inline uintptr_t lStackHere() {
#if defined(__x86_64__)
	uintptr_t sp;
	asm("mov %%rsp, %0" : "=r"(sp));
	return sp;
#elif defined(__aarch64__)
	uintptr_t sp;
	asm("mov %0, sp" : "=r"(sp));
	return sp;
#else
	return (uintptr_t)__builtin_frame_address(0);
#endif
}

// One guarded step. `ok` is false when the step must give up. Every evaluation step passes here, so a step
// budget for untrusted text is a counter checked beside the stack test that calls lGuardAbort when spent.
struct lGuard {
	bool ok;
	__attribute__((always_inline)) lGuard() {
		if (lGuardLevel++ == 0) lGuardStart();
		if (lGuardAborted) {
			ok = false;
		} else if ((uintptr_t)__builtin_frame_address(0) < lGuardStackLimit) {
			lGuardTrip();
			ok = false;
		} else {
			ok = true;
		}
	}
	~lGuard() {
		if (--lGuardLevel == 0) lGuardAborted = false;
	}
	lGuard(const lGuard &)            = delete;
	lGuard &operator=(const lGuard &) = delete;
};
