// The game client's entry point. Only the foundation exists so far: the window, the renderer and the
// interface are built on top of it, and until then the program says so and stops.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
	for (int i = 1; i < argc; i++) {
		const char *a = argv[i];
		while (*a == '-') a++;
		if (strncmp(a, "version", 7) == 0) {
			printf("Skyvara Pre-Alpha\n");
			return 0;
		}
	}
	fprintf(stderr, "skyvara: the game window is not built yet; nothing to play.\n");
	return 1;
}
