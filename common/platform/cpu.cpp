// Processor feature detection and the names scripts see as OS and ARCH.
#include "common/platform/cpu.h"

// Asks the running processor for vector features on x86 and reports none elsewhere, while the
// architecture name is fixed when the program is built.
bool platformCpuHasSSE() {
#if defined(__x86_64__) || defined(__i386__)
	// Needs SSE4.1, so a processor with only SSE2 gets false.
	return __builtin_cpu_supports("sse4.1");
#else
	return false;
#endif
}

bool platformCpuHasAVX() {
#if defined(__x86_64__) || defined(__i386__)
	return __builtin_cpu_supports("avx");
#else
	return false;
#endif
}

const char *platformArchName() {
#if defined(__x86_64__)
	return "x86_64";
#elif defined(__aarch64__)
	return "aarch64";
#elif defined(__i386__)
	return "i386";
#elif defined(__arm__)
	return "arm";
#elif defined(__riscv)
	return "riscv64";
#else
	return "unknown";
#endif
}

const char *platformOSName() { return "Linux"; }
