// World generation draws from the shared generator; generation saves and restores its state.
#pragma once
#include "common/game/rng.h"
