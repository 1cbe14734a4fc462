// The jetpack: thrust along the view while the boost control is held.
#pragma once

struct character;

// One tick of thrust: strong from rest, weaker the faster the character already flies; the own player
// hears the jet and now and then leaves an exhaust bolt behind.
void characterUpdateBooster(character *c);
