// The server's own natives (counters, blocks, players, animals, time, chat and shutdown) and the embedded
// server script of console conveniences built on them.
#pragma once
#include <cstdint>

struct lClosure;

// World-editing sizes are held to this many blocks per axis (and spheres to half of it as radius), and
// animal-new to this many animals, so that one console line cannot stall the server.
constexpr int32_t SERVER_NATIVES_EDIT_MAX   = 256;
constexpr int32_t SERVER_NATIVES_ANIMAL_MAX = 64;

// Registers the server natives into root in their fixed order. Natives acting on a player take it from
// their optional player argument, else from pid in the closure they are called from.
void serverNativesAdd(lClosure *root);
// Evaluates the embedded server script as one (begin ...) form in root: after the natives, before "on-init".
void serverNativesEvalScript(lClosure *root);
// The embedded script text, NUL-terminated.
const char *serverNativesScriptText();
