// Feeds arbitrary bytes to chungusLoad as the file of one chungus in a private data folder.
#include "common/game/animal.h"
#include "common/game/being.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "common/game/util.h"
#include "server/sim/itemdrop.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chungusfile.h"
#include "server/world/chunk.h"
#include "server/world/savefile.h"
#include "server/sim/worldstartup.h"
#include "server/world/worldgen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static chungus *target = nullptr;
static char path[64];
static char dataDir[64];

static void fuzzInit() {
	strcpy(dataDir, "/tmp/skyvara-fuzz-XXXXXX");
	if (mkdtemp(dataDir) == nullptr || chdir(dataDir) != 0) abort();
	mkdir("save", 0755);
	mkdir("save/fuzz", 0755);
	strcpy(optionSavegame, "fuzz");
	worldStartup(optionWorldSeed, false);
	target                    = chungusNew(128, 2, 130);
	world.chungi[128][2][130] = target;
	chungusFilePath(path, sizeof path, target);
	// The reader's messages would drown the fuzzer's own; only the stdio stream is swapped, so the
	// sanitizers' and libFuzzer's reports still reach descriptor 2.
	FILE *quiet = fopen("/dev/null", "w");
	if (quiet != nullptr) stderr = quiet;
	atexit([] {
		if (chdir("/") == 0) rmDirR(dataDir);
	});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (target == nullptr) fuzzInit();
	entityReset();
	itemDropServerReset();
	throwableListReset();
	fireListReset();
	animalListReset();
	const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0) abort();
	if (size > 0 && write(fd, data, size) != (ssize_t)size) abort();
	close(fd);
	chungusLoad(target);
	unlink(path);
	char bad[80];
	snprintf(bad, sizeof bad, "%s.bad", path);
	unlink(bad);
	return 0;
}
