// The exit codes of both programs, one name per reason, so a script that starts them (and the client
// that starts the server) can tell why one ended.
#pragma once

constexpr int EXITCODE_OK          = 0;     // a clean end, or the version text printed on request
constexpr int EXITCODE_FAILED      = 1;     // a refused start, a failed self-test or a fixed table full
constexpr int EXITCODE_NO_GL       = 3;     // OpenGL could not be loaded or is older than 3
constexpr int EXITCODE_BAD_TEXTURE = 4;     // a built-in texture could not be decoded
constexpr int EXITCODE_UNSAVED     = 5;     // the server stopped with chunguses or player files it could not write
constexpr int EXITCODE_NO_MEMORY   = 6;     // a large pool could not be allocated
constexpr int EXITCODE_EXEC_FAILED = 127;   // a started child could not run its program (as in the shells)
