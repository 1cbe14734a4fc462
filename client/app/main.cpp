// The game client's entry point: everything happens in the start-up, frame loop and shutdown of client.cpp.
#include "client/app/client.h"

int main(int argc, char **argv) { return SDL_main(argc, argv); }
