// The dedicated server's entry point. Only the foundation exists so far: the world, the network server and
// the simulation are built on top of it, and until then the program says so and stops.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
	for (int i = 1; i < argc; i++) {
		const char *a = argv[i];
		while (*a == '-') a++;
		if (strncmp(a, "version", 7) == 0) {
			printf("Skyvara Pre-Alpha Dedicated Server\n");
			return 0;
		}
	}
	fprintf(stderr, "skyvara-server: the world and network server are not built yet; nothing to serve.\n");
	return 1;
}
