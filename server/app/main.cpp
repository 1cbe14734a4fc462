// The dedicated server's entry point; everything it does lives in the start-up module.
#include "server/app/startup.h"

int main(int argc, char **argv) { return serverMain(argc, argv); }
