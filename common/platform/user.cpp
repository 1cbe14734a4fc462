// User and host names from the password database and the kernel.
#include "common/platform/user.h"

#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

// Fetches the user and host names into the caller's buffers. A user name is copied whole or
// refused: 8 characters need a len of at least 9.
bool platformUserName(char *buf, size_t len) {
	if (len == 0) return false;
	long sz = sysconf(_SC_GETPW_R_SIZE_MAX);
	std::vector<char> scratch(sz > 0 ? (size_t)sz : 16384);
	passwd pw, *res = nullptr;
	if (getpwuid_r(geteuid(), &pw, scratch.data(), scratch.size(), &res) != 0 || !res || !res->pw_name) return false;
	const size_t n = strlen(res->pw_name);
	if (n == 0 || n >= len) return false;
	memcpy(buf, res->pw_name, n + 1);
	return true;
}

bool platformHostName(char *buf, size_t len) {
	if (len == 0) return false;
	if (gethostname(buf, len) != 0) {
		buf[0] = 0;
		return false;
	}
	// POSIX leaves open whether a cut name is terminated, so the last byte is forced to zero.
	buf[len - 1] = 0;
	return buf[0] != 0;
}
