// Synthesises the 21 sound effects and writes them as Ogg Vorbis (44.1 kHz mono, fixed stream serials).
// The looping ones (jet, wind, hookRope, projectile) end where they begin, so they repeat without a click.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/art/art.h"

namespace {

// Builds each effect as a float sample buffer from sine phases, seeded noise and two-pole filters,
// then encodes it. The generators take times in seconds, set their own levels freely and return a
// whole buffer. artSounds collects these in a fixed order, scales each to a common peak, fades the
// ends of those that do not loop, and passes them to writeOgg one at a time. Looping sounds either
// hold whole periods of every component or are rendered longer than needed and folded by loopOf.
// Filters and phase accumulators carry state from sample to sample, so samples must be computed in
// order.
constexpr int rate = 44100;
constexpr float pi = 3.14159265f;
using Wave         = std::vector<float>;

// RBJ biquad; band-pass with constant peak gain, or low-pass.
struct Biquad {
	// The defaults pass the input through unchanged. Retuning replaces only the coefficients and
	// leaves the four delayed samples alone, which lets callers sweep a filter on every sample
	// without restarting it.
	float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
	// f is in Hz and must lie between 0 and rate / 2; q is centre frequency over bandwidth, so a
	// larger q rings longer and narrower.
	void bandpass(float f, float q) {
		float w = 2 * pi * f / rate, al = sinf(w) / (2 * q), a0 = 1 + al;
		b0 = al / a0, b1 = 0, b2 = -al / a0, a1 = -2 * cosf(w) / a0, a2 = (1 - al) / a0;
	}
	// Gain is 1 at 0 Hz, and the default q gives the flattest passband without a bump at the
	// cutoff.
	void lowpass(float f, float q = 0.707f) {
		float w = 2 * pi * f / rate, al = sinf(w) / (2 * q), c = cosf(w), a0 = 1 + al;
		b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - al) / a0;
	}
	float run(float x) {
		float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
		x2 = x1, x1 = x, y2 = y1, y1 = y;
		return y;
	}
};

struct Noise {
	Rng rng;
	explicit Noise(int seed) : rng((uint64_t)seed) {}
	float operator()() { return rng.f() * 2 - 1; }
};

// Rounds down to whole samples, so 0.5 s gives 22050.
int len(float seconds) { return (int)(seconds * rate); }
// Rises linearly from 0 to 1 over attack seconds, then falls exponentially: decay is the time to
// drop to about 37%, not to silence. An attack of 0 starts at full level without dividing by it.
float env(float t, float attack, float decay) { return (t < attack ? t / attack : expf(-(t - attack) / decay)); }

// A voice: a softened pulse train with breath through three vowel resonances of speech-like bandwidths,
// the pitch and the vowel sliding from one setting to another.
Wave voice(float seconds, float f0a, float f0b, const float va[3], const float vb[3], int seed) {
	Wave w(len(seconds));
	Biquad f[3], soft;
	soft.lowpass(2800);
	Noise n(seed);
	const float bandwidth[3] = {90, 110, 160}, gain[3] = {1.0f, 0.6f, 0.25f};
	float phase = 0;
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate, k = t / seconds;
		// The pitch slides linearly from f0a to f0b, with a 1.5% vibrato at 5.5 Hz and up to 0.4%
		// random jitter on top.
		float f0 = (f0a + (f0b - f0a) * k) * (1 + 0.015f * sinf(t * 2 * pi * 5.5f)) * (1 + 0.004f * n());
		// Summing the phase step by step keeps the waveform continuous while f0 changes; computing
		// it as t * f0 would bend the pitch further than intended.
		phase += f0 / rate;
		if (phase >= 1) phase -= 1;
		float src = soft.run((1 - 2 * phase) + n() * 0.15f);
		float out = 0;
		for (int j = 0; j < 3; j++) {
			float fj = va[j] + (vb[j] - va[j]) * k;
			// Dividing the centre by its bandwidth keeps the resonance the same width in Hz while
			// it slides; 760 Hz over 90 Hz gives a q of about 8.4.
			f[j].bandpass(fj, fj / bandwidth[j]);
			out += f[j].run(src) * gain[j];
		}
		// The exponential decay never reaches zero, so the last fifth is also ramped down
		// linearly.
		w[i] = out * env(t, 0.04f, seconds * 0.45f) * (k > 0.8f ? (1 - k) / 0.2f : 1);
	}
	return w;
}

void normalise(Wave &w, float peak = 0.9f) {
	float m = 0;
	for (float s : w) m = fmaxf(m, fabsf(s));
	// A silent buffer has a peak of 0 and is left as it is, avoiding a division by zero.
	if (m > 0)
		for (float &s : w) s *= peak / m;
}

// Makes a loop of n samples from a longer take: the tail past n is cross-faded into the start.
Wave loopOf(const Wave &take, int n, int fade) {
	Wave w(take.begin(), take.begin() + n);
	for (int i = 0; i < fade; i++) {
		float t = (float)i / fade;
		// At i = 0 the result is exactly take[n], the sample that followed take[n - 1] in the
		// original run, so the jump from the loop's end to its start is seamless. With a fade of
		// 8820, sample 4410 is an equal mix, and from 8820 on the take is untouched.
		w[i]    = take[i] * t + take[n + i] * (1 - t);
	}
	return w;
}

Wave bomb() {
	Wave w(len(1.5f));
	Noise n(1);
	Biquad lp, lp2;
	float ph = 0;
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate;
		// The cutoff falls from 2600 Hz towards 200 Hz, so the crack dulls as it fades.
		lp.lowpass(2400 * expf(-t * 3) + 200);
		lp2.lowpass(300);
		ph += (70 * expf(-t * 2) + 30) / rate;
		float rumble = sinf(ph * 2 * pi) * env(t, 0.005f, 0.35f);
		float crack  = lp.run(n()) * env(t, 0.002f, 0.25f) * 2.5f;
		float boom   = lp2.run(n()) * env(t, 0.01f, 0.5f) * 4;
		w[i]         = crack + boom + rumble * 0.8f;
	}
	return w;
}

Wave bites(float seconds, int count, float pitch, int seed) {
	Wave w(len(seconds));
	Noise n(seed);
	Biquad bp;
	bp.bandpass(pitch, 2.5f);
	for (size_t i = 0; i < w.size(); i++) {
		// lt restarts at 0 for each bite and drives both envelopes: 0.36 s with 2 bites gives one
		// every 0.18 s.
		float t = (float)i / rate, per = seconds / count, lt = fmodf(t, per);
		float e = env(lt, 0.004f, per * 0.22f);
		float crunch = bp.run(n()) * e * (1 + 0.6f * sinf(t * 2 * pi * 90));
		float thump  = sinf(lt * 2 * pi * pitch * 0.18f) * env(lt, 0.002f, 0.03f) * 0.5f;
		w[i]         = crunch + thump;
	}
	return w;
}

Wave falling() {
	Wave w(len(1.8f));
	float ph = 0;
	Noise n(3);
	Biquad bp;
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate, k = t / 1.8f;
		// The pitch falls by a constant ratio per unit of time, from 1900 Hz to 1900 * 0.28 = 532
		// Hz at the end, with a slight 6 Hz wobble.
		float f = 1900 * powf(0.28f, k) * (1 + 0.012f * sinf(t * 2 * pi * 6));
		ph += f / rate;
		// The noise band follows the whistle's pitch, so the air seems to fall along with the
		// tone.
		bp.bandpass(f, 8);
		float air = bp.run(n()) * 0.6f;
		w[i]      = (sinf(ph * 2 * pi) * 0.7f + air) * env(t, 0.15f, 1.2f) * (k > 0.9f ? (1 - k) / 0.1f : 1);
	}
	return w;
}

Wave hookFire() {
	Wave w(len(0.35f));
	Noise n(5);
	Biquad bp;
	float ph = 0;
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate;
		bp.bandpass(800 + 3000 * t / 0.35f, 1.5f);
		ph += (620 - 300 * t) / rate;
		w[i] = bp.run(n()) * env(t, 0.01f, 0.12f) * 1.5f + sinf(ph * 2 * pi) * env(t, 0.001f, 0.06f) * 0.5f;
	}
	return w;
}

// Struck metal: a few inharmonic partials, each decaying on its own.
Wave clank(float seconds, float base, int seed) {
	Wave w(len(seconds));
	Noise n(seed);
	const float ratio[5] = {1, 2.76f, 5.4f, 8.93f, 13.3f}, decay[5] = {0.12f, 0.08f, 0.05f, 0.03f, 0.02f};
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate, s = 0;
		for (int k = 0; k < 5; k++) s += sinf(t * 2 * pi * base * ratio[k]) * expf(-t / decay[k]) / (1 + k * 0.5f);
		w[i] = s + n() * expf(-t / 0.004f) * 0.8f;
	}
	return w;
}

Wave hookReturned() {
	Wave a = clank(0.22f, 900, 7), w(len(0.22f));
	for (size_t i = 0; i < w.size(); i++) {
		// The same strike is heard again 0.07 s later and a little louder. The index is unsigned,
		// so the test must come before the subtraction, or early samples would wrap to a huge
		// index.
		size_t j = i >= (size_t)len(0.07f) ? i - len(0.07f) : 0;
		w[i]     = a[i] * 0.7f + (i >= (size_t)len(0.07f) ? a[j] * 0.9f : 0);
	}
	return w;
}

Wave hookRope() {
	// Winch: a ratchet click 24 times a second over a motor whine; 0.5 s holds whole periods of both.
	const int n = len(0.5f);
	// The extra 0.05 s is the tail that loopOf blends into the start; the noise in the clicks does
	// not repeat by itself.
	Wave take(n + len(0.05f));
	Noise no(9);
	Biquad bp;
	bp.bandpass(2600, 3);
	for (size_t i = 0; i < take.size(); i++) {
		float t = (float)i / rate, ct = fmodf(t, 1.0f / 24);
		float click = bp.run(no()) * expf(-ct / 0.004f) * 1.4f;
		float whine = sinf(t * 2 * pi * 220) * 0.25f + sinf(t * 2 * pi * 440) * 0.12f;
		take[i]     = click + whine * (0.8f + 0.2f * sinf(t * 2 * pi * 24));
	}
	return loopOf(take, n, len(0.05f));
}

Wave impact() {
	Wave w(len(0.35f));
	Noise n(11);
	Biquad lp;
	lp.lowpass(500);
	float ph = 0;
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate;
		ph += (130 * expf(-t * 8) + 40) / rate;
		w[i] = sinf(ph * 2 * pi) * env(t, 0.002f, 0.09f) + lp.run(n()) * env(t, 0.001f, 0.05f) * 3;
	}
	return w;
}

Wave jet() {
	const int n = len(1.0f);
	Wave take(n + len(0.2f));
	Noise no(13);
	Biquad lp, bp;
	lp.lowpass(900);
	bp.bandpass(2200, 1.2f);
	for (size_t i = 0; i < take.size(); i++) {
		// One noise value feeds both filters, so the low roar and the hiss are two bands of the
		// same signal.
		float t = (float)i / rate, x = no();
		take[i] = lp.run(x) * 2.2f + bp.run(x) * 0.6f + sinf(t * 2 * pi * 60) * 0.15f * (1 + 0.3f * sinf(t * 2 * pi * 7));
	}
	return loopOf(take, n, len(0.2f));
}

Wave phaser() {
	Wave w(len(0.22f));
	float ph = 0, mod = 0;
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate;
		float f = 2200 * expf(-t * 12) + 180;
		mod += f * 1.5f / rate;
		// A second oscillator at 1.5 times f swings the pitch by up to 60% either way. As that is
		// below 100%, ph only ever rises and the fmodf sawtooth below stays within its range.
		ph += (f + sinf(mod * 2 * pi) * f * 0.6f) / rate;
		w[i] = (sinf(ph * 2 * pi) * 0.8f + (fmodf(ph, 1.0f) - 0.5f) * 0.3f) * env(t, 0.002f, 0.08f);
	}
	return w;
}

Wave pock() {
	Wave w(len(0.08f));
	for (size_t i = 0; i < w.size(); i++) {
		// Since f multiplies t inside the sine, the heard pitch falls twice as fast as f: at 0.08
		// s f is 680 Hz but the tone has reached 880 - 5000 * 0.08 = 480 Hz.
		float t = (float)i / rate, f = 880 - 2500 * t;
		w[i]    = sinf(t * 2 * pi * f) * env(t, 0.001f, 0.018f) + sinf(t * 2 * pi * f * 2.01f) * env(t, 0.0005f, 0.006f) * 0.4f;
	}
	return w;
}

Wave projectile() {
	// A hum of 120 Hz with harmonics and a 6 Hz throb; 0.5 s holds whole periods of each.
	Wave w(len(0.5f));
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate;
		float s = sinf(t * 2 * pi * 120) + 0.5f * sinf(t * 2 * pi * 240) + 0.3f * sinf(t * 2 * pi * 362) + 0.2f * sinf(t * 2 * pi * 720);
		w[i]    = s * (0.75f + 0.25f * sinf(t * 2 * pi * 6));
	}
	return w;
}

Wave footstep(float seconds, float cutoff, float weight, int seed) {
	Wave w(len(seconds));
	Noise n(seed);
	Biquad lp;
	lp.lowpass(cutoff);
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate;
		w[i]    = lp.run(n()) * env(t, 0.004f, seconds * 0.25f) * 3 + sinf(t * 2 * pi * 70) * env(t, 0.002f, 0.04f) * weight;
	}
	return w;
}

Wave tock() {
	// A wooden knock: two damped partials of a hollow body and a short click of the strike.
	Wave w(len(0.14f));
	Noise n(17);
	Biquad bp;
	bp.bandpass(2400, 2);
	for (size_t i = 0; i < w.size(); i++) {
		float t = (float)i / rate;
		w[i]    = sinf(t * 2 * pi * 620) * expf(-t / 0.028f) + 0.5f * sinf(t * 2 * pi * 1480) * expf(-t / 0.012f) +
		       bp.run(n()) * expf(-t / 0.003f) * 0.8f;
	}
	return w;
}

Wave wind() {
	const int n = len(1.9f);
	Wave take(n + len(0.4f));
	Noise no(19);
	Biquad bp, bp2;
	for (size_t i = 0; i < take.size(); i++) {
		float t = (float)i / rate, x = no();
		// The swell and both filter sweeps make 1, 2 and 3 whole cycles in 1.9 s, so the tail past
		// n moves in step with the start it is blended into.
		float swell = 0.6f + 0.4f * sinf(t * 2 * pi / 1.9f);
		bp.bandpass(420 + 260 * sinf(t * 2 * pi / 1.9f * 2), 2.2f);
		bp2.bandpass(1300 + 300 * sinf(t * 2 * pi / 1.9f * 3 + 1), 4);
		take[i] = (bp.run(x) * 1.6f + bp2.run(x) * 0.5f) * swell;
	}
	return loopOf(take, n, len(0.4f));
}

bool writeOgg(const Wave &w, const std::string &path, int serial) {
	FILE *f = fopen(path.c_str(), "wb");
	if (!f) {
		fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
		return false;
	}
	vorbis_info vi;
	vorbis_info_init(&vi);
	if (vorbis_encode_init_vbr(&vi, 1, rate, 0.4f)) {
		fclose(f);
		return false;
	}
	vorbis_comment vc;
	vorbis_comment_init(&vc);
	vorbis_dsp_state vd;
	vorbis_block vb;
	vorbis_analysis_init(&vd, &vi);
	vorbis_block_init(&vd, &vb);
	ogg_stream_state os;
	ogg_stream_init(&os, serial);
	ogg_packet hdr, hcomm, hcode;
	vorbis_analysis_headerout(&vd, &vc, &hdr, &hcomm, &hcode);
	// A Vorbis stream must open with these three header packets in this order. The flush below
	// forces them out at once, so audio begins on a fresh page.
	ogg_stream_packetin(&os, &hdr);
	ogg_stream_packetin(&os, &hcomm);
	ogg_stream_packetin(&os, &hcode);
	ogg_page og;
	bool ok = true;
	while (ogg_stream_flush(&os, &og)) ok &= fwrite(og.header, 1, og.header_len, f) == (size_t)og.header_len && fwrite(og.body, 1, og.body_len, f) == (size_t)og.body_len;
	size_t pos = 0;
	bool eos   = false;
	// Feeds blocks of up to 1024 samples until the page marked as last has been written. 2500
	// samples go in as 1024, 1024, 452 and then 0.
	while (!eos) {
		size_t n = w.size() - pos < 1024 ? w.size() - pos : 1024;
		if (n) {
			float **buf = vorbis_analysis_buffer(&vd, (int)n);
			for (size_t i = 0; i < n; i++) buf[0][i] = w[pos + i];
		}
		// A count of 0 tells the encoder that the input has ended; without that call no packet
		// would carry the end mark and the loop would not finish.
		vorbis_analysis_wrote(&vd, (int)n);
		pos += n;
		while (vorbis_analysis_blockout(&vd, &vb) == 1) {
			vorbis_analysis(&vb, nullptr);
			vorbis_bitrate_addblock(&vb);
			ogg_packet op;
			while (vorbis_bitrate_flushpacket(&vd, &op)) {
				ogg_stream_packetin(&os, &op);
				while (ogg_stream_pageout(&os, &og)) {
					ok &= fwrite(og.header, 1, og.header_len, f) == (size_t)og.header_len && fwrite(og.body, 1, og.body_len, f) == (size_t)og.body_len;
					if (ogg_page_eos(&og)) eos = true;
				}
			}
		}
	}
	// The block and the analysis state refer to vi, so it is cleared last.
	ogg_stream_clear(&os);
	vorbis_block_clear(&vb);
	vorbis_dsp_clear(&vd);
	vorbis_comment_clear(&vc);
	vorbis_info_clear(&vi);
	// Buffered data may reach the disk only on closing, so a full disk can show up here first.
	ok &= fclose(f) == 0;
	if (!ok) fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
	return ok;
}

}  // namespace

bool artSounds(const std::string &sfx) {
	// Each set holds three resonance centres in Hz for voice, which slides from the first set it
	// is given to the second.
	const float o[3] = {480, 860, 2500}, u[3] = {340, 720, 2300}, a[3] = {760, 1250, 2600}, h[3] = {600, 1000, 2500};
	struct Sfx {
		const char *name;
		Wave wave;
	};
	std::vector<Sfx> all;
	all.push_back({"bomb", bomb()});
	all.push_back({"chomp", bites(0.36f, 2, 900, 21)});
	all.push_back({"falling", falling()});
	{
		Wave ho = voice(0.26f, 190, 170, h, o, 23), w(len(0.62f));
		// The second syllable starts at 0.3 s and lasts 0.26 s, ending at 0.56 s; the buffer must
		// stay longer than that, as the index is not checked.
		for (size_t i = 0; i < ho.size(); i++) w[i] += ho[i], w[i + len(0.3f)] += ho[i] * 0.9f;
		all.push_back({"hoho", w});
	}
	all.push_back({"hoo", voice(0.38f, 200, 260, h, u, 25)});
	all.push_back({"hookFire", hookFire()});
	all.push_back({"hookHit", clank(0.28f, 520, 27)});
	all.push_back({"hookReturned", hookReturned()});
	all.push_back({"hookRope", hookRope()});
	all.push_back({"impact", impact()});
	all.push_back({"jet", jet()});
	all.push_back({"nibble", bites(0.22f, 3, 1700, 29)});
	all.push_back({"phaser", phaser()});
	all.push_back({"pock", pock()});
	all.push_back({"projectile", projectile()});
	all.push_back({"step", footstep(0.12f, 700, 0.3f, 31)});
	all.push_back({"stomp", footstep(0.22f, 450, 1.0f, 33)});
	all.push_back({"tock", tock()});
	all.push_back({"ungh", voice(0.34f, 150, 105, a, u, 35)});
	all.push_back({"wind", wind()});
	{
		Wave ya = voice(0.22f, 210, 250, h, a, 37), hoo = voice(0.42f, 300, 360, h, u, 39), w(len(0.66f));
		for (size_t i = 0; i < ya.size(); i++) w[i] += ya[i];
		for (size_t i = 0; i < hoo.size(); i++) w[i + len(0.22f)] += hoo[i];
		all.push_back({"yahoo", w});
	}
	// Serials follow list order, so inserting a sound shifts those of all later ones and changes
	// their files.
	int serial = 0x5C0A0000;
	for (Sfx &s : all) {
		normalise(s.wave);
		// These names must match the list above. A looping sound missing here would be faded and
		// dip to silence at every repeat.
		const bool loops = s.name == std::string("jet") || s.name == std::string("wind") || s.name == std::string("hookRope") ||
		                   s.name == std::string("projectile");
		if (!loops) {
			// One-shots fade in over 1 ms and out over 15 ms, so neither end clicks.
			const size_t in = rate / 1000, out = rate * 15 / 1000, n = s.wave.size();
			for (size_t i = 0; i < in && i < n; i++) s.wave[i] *= (float)i / in;
			for (size_t i = 0; i < out && i < n; i++) s.wave[n - 1 - i] *= (float)i / out;
		}
		if (!writeOgg(s.wave, sfx + "/" + s.name + ".ogg", serial++)) return false;
	}
	return true;
}
