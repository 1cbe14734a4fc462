// A small child program for the process and launcher tests. By its first argument:
//   args FILE ...     writes every argument (NUL-separated, argv[0] first) to FILE and exits 0
//   sleep             sleeps until a signal ends it
//   stubborn FILE     ignores SIGTERM, writes "ready" to FILE, sleeps until killed
//   exit N            exits with code N
//   spawn FILE        starts itself as "sleep" through the process layer, writes that pid to FILE, sleeps
//   quit FILE         takes the quit signals, writes "ready", and once one came writes "quit" and waits
// Started as a singleplayer server (first argument "-singleplayer") it plays one: writes its arguments to
// $FAKE_SERVER_ARGS, exits at once when $FAKE_SERVER_EXIT is set, else waits $FAKE_SERVER_DELAY_MS, listens
// on 127.0.0.1 at its -port= argument ($FAKE_SERVER_PORT instead when set; exits with 2 when it cannot),
// accepts connections and quits when one that has sent bytes closes (never with $FAKE_SERVER_STAY set).
#include "common/platform/process.h"
#include "tests/support/process.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

static std::string joinArgs(int argc, char **argv) {
	std::string s;
	for (int i = 0; i < argc; i++) {
		s += argv[i];
		s += '\0';
	}
	return s;
}

static int fakeServer(int argc, char **argv) {
	if (const char *f = getenv("FAKE_SERVER_ARGS")) writeFile(f, joinArgs(argc, argv));
	if (getenv("FAKE_SERVER_EXIT")) return 3;
	const char *delay = getenv("FAKE_SERVER_DELAY_MS");
	if (delay) usleep(static_cast<useconds_t>(atoi(delay)) * 1000);
	const char *port = getenv("FAKE_SERVER_PORT");
	for (int i = 1; i < argc && !port; i++)
		if (strncmp(argv[i], "-port=", 6) == 0) port = argv[i] + 6;
	if (!port) return 2;
	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	const int one = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
	sockaddr_in a{};
	a.sin_family      = AF_INET;
	a.sin_port        = htons(static_cast<uint16_t>(atoi(port)));
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 8) != 0) return 2;
	for (;;) {
		const int c = accept(fd, nullptr, nullptr);
		if (c < 0) continue;
		char buf[256];
		size_t total = 0;
		ssize_t n;
		while ((n = read(c, buf, sizeof buf)) > 0) total += static_cast<size_t>(n);
		close(c);
		if (total > 0 && !getenv("FAKE_SERVER_STAY")) return 0;   // the player left
	}
}

int main(int argc, char **argv) {
	if (argc < 2) return 2;
	const std::string mode = argv[1];
	if (mode == "-singleplayer") return fakeServer(argc, argv);
	if (mode == "args" && argc >= 3) {
		writeFile(argv[2], joinArgs(argc, argv));
		return 0;
	}
	if (mode == "sleep") {
		for (;;) pause();
	}
	if (mode == "stubborn" && argc >= 3) {
		signal(SIGTERM, SIG_IGN);
		writeFile(argv[2], "ready");
		for (;;) pause();
	}
	if (mode == "quit" && argc >= 3) {
		static volatile sig_atomic_t quit = 0;
		processQuitSignals(&quit, "second signal\n");
		writeFile(argv[2], "ready");
		while (!quit) usleep(1000);
		writeFile(argv[2], "quit");
		for (;;) pause();
	}
	if (mode == "exit" && argc >= 3) return atoi(argv[2]);
	if (mode == "spawn" && argc >= 3) {
		const char *const args[] = {argv[0], "sleep", nullptr};
		const int pid = processSpawn(argv[0], args);
		writeFile(argv[2], std::to_string(pid));
		for (;;) pause();
	}
	return 2;
}
