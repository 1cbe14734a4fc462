// Integer HSV to RGB conversion in six hue regions of 43.
#include "client/render/hsv.h"

// Picks the two hues that border the region and blends between them in integer arithmetic; zero
// saturation skips this and yields grey.
u32 hsvToRGB(u8 v, u8 s, u8 h) {
	u32 r = v, g = v, b = v;
	if (s) {
		const u32 region = h / 43;
		// Stretches the position inside the region to 0..252: hue 85 is region 1 with rem 252, so
		// full v and s give r = 3, g = 255, b = 0.
		const u32 rem    = (h - 43 * region) * 6;
		const u32 p      = (v * (255u - s)) >> 8;
		const u32 q      = (v * (255u - ((s * rem) >> 8))) >> 8;
		const u32 t      = (v * (255u - ((s * (255u - rem)) >> 8))) >> 8;
		switch (region) {
		case 0: r = v, g = t, b = p; break;
		case 1: r = q, g = v, b = p; break;
		case 2: r = p, g = v, b = t; break;
		case 3: r = p, g = q, b = v; break;
		case 4: r = t, g = p, b = v; break;
		default: r = v, g = p, b = q; break;
		}
	}
	return (r & 0xFF) << 24 | (g & 0xFF) << 16 | (b & 0xFF) << 8;
}
