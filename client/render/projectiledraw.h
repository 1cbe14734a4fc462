// The projectile pass: every projectile shows as particles emitted once per drawn frame (a trail behind
// it and a glow at it, by style), and the guardians' bolts hum louder the closer the nearest one is.
#pragma once

// Sets the projectile loop's volume, once a frame: sfxLoop of sfxProjectile by default (tests replace it).
extern void (*projectileDrawHum)(float volume);

void projectileDrawAll();
