// Processor features, chosen at run time so no setting can select a form the processor lacks.
#pragma once

bool platformCpuHasSSE();   // SSE4.1 and below, as the vector loops use them
bool platformCpuHasAVX();
const char *platformArchName();   // "x86_64", "aarch64", ...
const char *platformOSName();     // "Linux"
