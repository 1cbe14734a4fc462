// Integer HSV to RGB conversion, shared by the sky and the clouds.
#pragma once

#include "common/game/util.h"

// Value, saturation and hue 0..255 each; the result is R << 24 | G << 16 | B << 8 (low byte 0).
u32 hsvToRGB(u8 v, u8 s, u8 h);
