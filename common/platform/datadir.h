// Where the user's documents live; the data directory itself is formed from it by the game's utilities.
#pragma once
#include <cstddef>

// Writes the documents folder into buf (NUL-terminated); false when it cannot be found or does not fit.
// Order: XDG_DOCUMENTS_DIR from the environment, then XDG_DOCUMENTS_DIR in ~/.config/user-dirs.dirs,
// then $HOME/Documents.
bool platformDocumentsDir(char *buf, size_t len);
