// The native-stack depth guard: finds the running thread's stack once and trips at three quarters of it, so
// runaway recursion in a script, a deeply nested text or a deep value ends with nil instead of a crash.
#include "common/script/guard.h"

#include "common/script/value.h"

#include <pthread.h>
#include <sys/resource.h>

int lGuardLevel            = 0;
bool lGuardAborted         = false;
int lEvalLevel             = 0;
uintptr_t lGuardStackLimit = 0;

bool lBudgetOn         = false;
uint32_t lBudgetSteps  = 0;
uint32_t lBudgetAllocs = 0;

static uintptr_t stackLow, stackHigh;   // the stack the limit was computed for

// Recursion past 48 MB is runaway whatever the limit says; an unlimited stack must still trip somewhere.
static constexpr uintptr_t STACK_CAP = 64u << 20;

static void findStack(uintptr_t frame) {
	pthread_attr_t attr;
	void *addr  = nullptr;
	size_t size = 0;
	bool found  = false;
	if (pthread_getattr_np(pthread_self(), &attr) == 0) {
		found = pthread_attr_getstack(&attr, &addr, &size) == 0 && size > 0;
		pthread_attr_destroy(&attr);
	}
	if (found) {
		stackLow  = (uintptr_t)addr;
		stackHigh = stackLow + size;
	} else {
		// Without the thread's bounds take the process limit from here on down.
		struct rlimit rl;
		uintptr_t lim = 8u << 20;
		if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) lim = rl.rlim_cur;
		if (lim > STACK_CAP) lim = STACK_CAP;
		stackHigh = frame + 1;
		stackLow  = frame > lim ? frame - lim : 0;
	}
	uintptr_t usable = stackHigh - stackLow;
	if (usable > STACK_CAP) usable = STACK_CAP;
	lGuardStackLimit = stackHigh - usable / 4 * 3;
}

void lGuardStart() {
	uintptr_t frame = (uintptr_t)__builtin_frame_address(0);
	if (frame < stackLow || frame >= stackHigh) findStack(frame);
}

// Stops the running evaluation with the given message (once).
static void lGuardAbort(const char *why) {
	if (lGuardAborted) return;
	lPrintError("%s", why);
	lGuardAborted = true;
}

bool lBudgetSpent() {
	lGuardAbort("Lumil: evaluation budget spent, evaluation aborted\n");
	return true;
}

void lGuardTrip() { lGuardAbort("Lumil: native stack nearly exhausted, evaluation aborted\n"); }

// Going on with nil in place of missing values gives results that mean nothing (a runaway recursion would
// return its own call form), so a full pool ends the evaluation as the stack guard does; the pool's own
// message is the one message.
void lGuardPoolFull() {
	if (lEvalLevel > 0) lGuardAborted = true;
}

void lGuardReset() {
	lGuardLevel   = 0;
	lEvalLevel    = 0;
	lGuardAborted = false;
	lBudgetOn     = false;
}
