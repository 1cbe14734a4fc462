// Memory hints: transparent huge pages through madvise where the system has them.
#include "common/platform/memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void platformMemoryPreferHugePages(void *p, size_t bytes) {
#if defined(MADV_HUGEPAGE)
	const long pageSize = sysconf(_SC_PAGESIZE);
	if (p == nullptr || pageSize <= 0) return;
	const uintptr_t page = uintptr_t(pageSize);
	const uintptr_t lo   = (uintptr_t(p) + page - 1) & ~(page - 1);
	const uintptr_t hi   = (uintptr_t(p) + bytes) & ~(page - 1);
	if (hi > lo) madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
#else
	(void)p;
	(void)bytes;
#endif
}
