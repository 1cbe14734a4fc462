// The hook pool.
#include "client/game/hook.h"

#include <cstring>

hook hookList[HOOK_MAX];
u32 hookCount = 0;

void hookListReset() {
	memset(hookList, 0, sizeof hookList);
	hookCount = 0;
}
