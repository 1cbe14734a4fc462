// The name of the person running the program, for the default player name.
#pragma once
#include <cstddef>

// The effective user's login name into buf (NUL-terminated); false when there is none or it needs
// len bytes or more, in which case the caller falls back to the host name.
bool platformUserName(char *buf, size_t len);
// The machine's host name, cut to len - 1 bytes.
bool platformHostName(char *buf, size_t len);
