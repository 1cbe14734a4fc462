// Which chunguses each playing client is subscribed to, renewed once a second by the main loop.
#pragma once

// Subscribes every playing client with a character to each loaded chungus whose centre lies within 256
// blocks of it (sending the beings living there), and unsubscribes it beyond 2048 blocks; in between
// nothing changes. Clients without a character are unsubscribed everywhere.
void chungusUnsubFarChungi();
