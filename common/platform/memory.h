// Hints to the operating system about how the program's large pools are used.
#pragma once
#include <cstddef>

// Asks for huge pages behind the whole pages of [p, p + bytes), where the system gives them on request:
// a pool read all over at random (the chungus records) then takes far fewer address-translation
// misses. A hint only: contents, zero pages included, stay as they are, and a refusal changes nothing.
void platformMemoryPreferHugePages(void *p, size_t bytes);
