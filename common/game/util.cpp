// Size texts, the data directory, recursive directory removal and the vector-loop selector.
#include "common/game/util.h"

#include "common/platform/cpu.h"
#include "common/platform/datadir.h"
#include "common/platform/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int asmRoutineSupport = 0;

const char *getHumanReadableSize(u64 n) {
	static char buf[32];
	static const char *suffix[] = {"", "K", "M", "G", "T", "P", "E"};
	unsigned i                  = 0;
	while (i < 6 && n >= (1ull << (10 * (i + 1)))) i++;
	snprintf(buf, sizeof buf, "%llu%s", (unsigned long long)(n >> (10 * i)), suffix[i]);
	return buf;
}

bool changeToDataDir() {
	if (const char *env = getenv("SKYVARA_DIR")) {
		if (chdir(env) == 0) return true;
		fprintf(stderr, "Can't enter the data directory SKYVARA_DIR='%s': %s\n", env, strerror(errno));
		return false;
	}
	char docs[512];
	if (!platformDocumentsDir(docs, sizeof docs)) return true;
	char path[512];
	const int len = snprintf(path, sizeof path, "%s/%s", docs, "Skyvara");
	if (len < 0 || len >= (int)sizeof path) {
		fprintf(stderr, "Can't create dataDirBuffer, $HOME too long?\n");
		return true;
	}
	// The folders on the way may be missing too; a failure among them shows in the last one.
	for (int i = 1; i < 256 && path[i]; i++) {
		if (path[i] != '/') continue;
		path[i] = 0;
		fileMakeDir(path);
		path[i] = '/';
	}
	if (!fileMakeDir(path)) {
		fprintf(stderr, "Can't create/access data dir at '%s'\n", path);
		return true;
	}
	if (chdir(path) != 0) perror("chdir");
	return true;
}

int rmDirR(const char *path) {
	// O_NOFOLLOW: a link named as the tree (or met inside it) is never entered.
	const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) return 0;
	DIR *dir = fdopendir(fd);
	if (!dir) {
		close(fd);
		return 0;
	}
	char buf[512];
	while (struct dirent *de = readdir(dir)) {
		if (de->d_name[0] == '.') continue;
		const int len = snprintf(buf, sizeof buf, "%s/%s", path, de->d_name);
		if (len < 0 || len >= (int)sizeof buf) continue;   // a cut path could name another file
		struct stat st;
		if (lstat(buf, &st) != 0) continue;
		if (S_ISDIR(st.st_mode)) rmDirR(buf);
		else unlink(buf);
	}
	closedir(dir);
	return rmdir(path);
}

int asmRoutineSelect() {
	if (asmRoutineSupport == 0) {
		if (platformCpuHasAVX()) asmRoutineSupport = 3;
		else if (platformCpuHasSSE()) asmRoutineSupport = 2;
		else asmRoutineSupport = 1;
	}
	return asmRoutineSupport;
}
