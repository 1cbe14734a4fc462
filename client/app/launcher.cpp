// The singleplayer launcher: the server program's search, its start with the world's options on a port of
// its own, the join retried while it comes up, the watch over it while it is played, and its end.
#include "client/app/launcher.h"

#include "client/app/client.h"
#include "client/app/network.h"
#include "client/app/options.h"
#include "common/platform/clock.h"
#include "common/platform/file.h"
#include "common/platform/process.h"
#include "common/platform/socket.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

u8 spSpawned;
int singlePlayerPID = PROCESS_NONE;
u32 launcherConnectTimeoutMs = 30000;
u32 launcherRetryMs          = 50;
u32 launcherQuitWaitMs       = 10000;
u32 launcherTermWaitMs       = 10000;
u32 launcherEndedWaitMs      = 200;
u32 launcherListenWaitMs     = 2000;
u32 launcherListenPollMs     = 5;

static const char serverProgramName[] = "skyvara-server";
static char serverExecutable[512];
static bool connecting;
static bool joined;   // the server has had its player: it quits by itself once the player left
static u64 connectStart, connectLastTry;

static bool tryCandidate(const char *dir) {
	if (!dir || !*dir) return false;
	char path[sizeof serverExecutable];
	const int n = snprintf(path, sizeof path, "%s/%s", dir, serverProgramName);
	if (n < 0 || static_cast<size_t>(n) >= sizeof path || !processIsExecutable(path)) return false;
	memcpy(serverExecutable, path, static_cast<size_t>(n) + 1);
	return true;
}

const char *clientGetServerExecutable() {
	if (serverExecutable[0]) return serverExecutable;
	char cwd[512];
	if (processWorkingDir(cwd, sizeof cwd) && tryCandidate(cwd)) return serverExecutable;
	if (tryCandidate(optionExecPath)) return serverExecutable;
	const char *path = getenv("PATH");
	if (!path) return nullptr;
	for (const char *p = path;;) {
		const char *sep = strchr(p, ':');
		const std::string dir(p, sep ? static_cast<size_t>(sep - p) : strlen(p));
		if (tryCandidate(dir.c_str())) return serverExecutable;
		if (!sep) break;
		p = sep + 1;
	}
	return nullptr;
}

const char *savegameNameProblem(const char *name) {
	// Short enough for the menu's error line (63 characters).
	static const char problem[] = "Invalid world name: no / \\ : or control bytes, no leading .";
	if (!name) return problem;
	if (name[0] == '.') return problem;   // also "." and ".."
	for (const char *s = name; *s; s++) {
		const unsigned char c = static_cast<unsigned char>(*s);
		if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return problem;
	}
	return nullptr;
}

// The server keeps its worlds in "save" under the data folder (the working directory) and ends at once when
// it cannot write there, which would tell the player no more than that it ended.
static bool saveFolderWritable() {
	if (fileMakeDir("save") && access("save", W_OK | X_OK) == 0) return true;
	fprintf(stderr, "[CLI] Can't write the folder \"save\" in the data folder: %s\n", strerror(errno));
	return false;
}

// Gives up on the game; a connection already made is dropped (it may even be to another program that took
// the child's port before the child could bind it).
static void launcherFail(const char *text) {
	closeSingleplayerServer();
	connecting = false;
	snprintf(clientLastError, sizeof clientLastError, "%s", text);
	clientShowError(text);
	if (serverSocket != SOCKET_NONE) clientFree();
	else clientGameEnded();
}

void startSingleplayerServer() {
	if (spSpawned) return;
	if (optionWorldSeed == 0) optionWorldSeed = static_cast<i32>(platformWallSeconds() & 0xFFFF);
	if (const char *problem = savegameNameProblem(optionSavegame)) {
		launcherFail(problem);
		return;
	}
	const char *exe = clientGetServerExecutable();
	if (!exe) {
		launcherFail("Couldn't find server executable");
		return;
	}
	if (!saveFolderWritable()) {
		launcherFail("Can't write the data folder");
		return;
	}
	// A server of an earlier game that has not ended yet still holds its world.
	if (singlePlayerPID != PROCESS_NONE) closeSingleplayerServer();
	// A port of its own, so that the game never joins whatever else listens on the usual one.
	const u16 port = socketFreeLoopbackPort();
	if (port == 0) {
		launcherFail("No free port for the server");
		return;
	}

	char seedArg[32], saveArg[48], portArg[16];
	snprintf(seedArg, sizeof seedArg, "-worldSeed=%i", optionWorldSeed);
	snprintf(saveArg, sizeof saveArg, "-savegame=%s", optionSavegame);
	snprintf(portArg, sizeof portArg, "-port=%u", port);
	const char *const argv[] = {exe, "-singleplayer", seedArg, saveArg, portArg, nullptr};
	singlePlayerPID        = processSpawn(exe, argv);
	spSpawned              = singlePlayerPID != PROCESS_NONE;
	clientSingleplayerPort = port;

	snprintf(serverName, sizeof serverName, "127.0.0.1");
	lastPing = clientClockMs();
	if (!spSpawned) {
		// Nothing was started; one attempt, whose failure the network client reports.
		clientInit();
		return;
	}
	connecting     = true;
	connectStart   = platformMonoMs();
	connectLastTry = 0;
	singleplayerUpdate();
	// The child binds its port first thing. Joining it in that moment, here, gives it its player before a
	// slow first frame could leave it alone long enough to quit; a slower child is joined by later frames.
	const u64 until = connectStart + launcherListenWaitMs;
	while (connecting && platformMonoMs() < until) {
		platformSleepUs(launcherListenPollMs * 1000);
		connectLastTry = 0;
		singleplayerUpdate();
	}
}

// Whether something accepts connections on the child's port yet. A connection to a listening socket
// completes in the kernel's backlog even before the server's loop runs, so this does not wait for it.
static bool serverListening() {
	socketOwner probe(socketOpenTCP());
	uint32_t addr = 0;
	if (probe.fd == SOCKET_NONE || !socketResolveIPv4("127.0.0.1", &addr)) return false;
	return socketConnect(probe.fd, addr, clientSingleplayerPort) == 0;
}

void singleplayerUpdate() {
	// While it is played the child is watched too: whatever answered on its port, the game is its world.
	const bool playing = joined && spSpawned && !goodbyeSent;
	if (!connecting && !playing) return;
	const u64 now = platformMonoMs();
	if (connectLastTry && now - connectLastTry < launcherRetryMs) return;
	connectLastTry = now;
	if (!processRunning(&singlePlayerPID)) {
		spSpawned = 0;
		launcherFail(connecting ? "The server program ended before it could be joined" : "The server program ended");
		return;
	}
	if (!connecting) return;
	if (serverListening()) {
		connecting = false;
		joined     = true;
		lastPing   = clientClockMs();
		clientInit();
		return;
	}
	if (now - connectStart >= launcherConnectTimeoutMs) launcherFail("Server timed out");
}

bool singleplayerConnecting() { return connecting; }

void closeSingleplayerServer() {
	// The server closed the game without being asked to and without a reason: when it did so by ending (a
	// crash, a kill), that is what the player is told. Its sockets close a moment before it ends.
	if (joined && clientClosedByServer && !goodbyeSent && !clientLastError[0] && singlePlayerPID != PROCESS_NONE &&
	    processWait(&singlePlayerPID, launcherEndedWaitMs)) {
		snprintf(clientLastError, sizeof clientLastError, "The server program ended");
		clientShowError(clientLastError);
	}
	// A server that never had its player would not quit by itself: it is asked at once.
	const u32 grace = joined ? launcherQuitWaitMs : 0;
	connecting      = false;
	joined          = false;
	if (singlePlayerPID != PROCESS_NONE) processTerminate(&singlePlayerPID, grace, launcherTermWaitMs);
	spSpawned              = 0;
	clientSingleplayerPort = 0;
}

void launcherReset() {
	closeSingleplayerServer();
	serverExecutable[0]      = 0;
	connectStart             = connectLastTry = 0;
	launcherConnectTimeoutMs = 30000;
	launcherRetryMs          = 50;
	launcherQuitWaitMs       = 10000;
	launcherTermWaitMs       = 10000;
	launcherEndedWaitMs      = 200;
	launcherListenWaitMs     = 2000;
	launcherListenPollMs     = 5;
}
