// Sound effects against SDL's dummy audio driver (channel state and volumes) and its disk driver (what is
// really mixed).
#include "client/game/sfx.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/game/player.h"
#include "common/game/character.h"
#include "common/script/eval.h"
#include "common/script/root.h"

namespace {

bool openAudio() {
	if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
	if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) return false;
	Mix_Init(MIX_INIT_OGG);
	Mix_AllocateChannels(128);
	sfxEnable = 1;
	return true;
}

void closeAudio() {
	sfxFreeAll();
	sfxEnable = 0;
	Mix_CloseAudio();
	Mix_Quit();
	SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int playingChannels() { return Mix_Playing(-1); }

class SfxTest : public testing::Test {
  protected:
	void SetUp() override {
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		lInit();
		clRoot = lispCoreRoot();
		ASSERT_TRUE(openAudio()) << SDL_GetError();
		master          = 1.f;
		sfxMasterVolume = &master;
		listener        = character{};
		player          = &listener;
		sfxInit();
		ASSERT_EQ(sfxCount, 21u);
	}
	void TearDown() override {
		closeAudio();
		player          = nullptr;
		sfxMasterVolume = nullptr;
	}

	lVal *constant(const char *name) { return lResolveSym(lClosureIndex(clRoot), lValSym(name)); }

	float master = 1.f;
	character listener{};
};

TEST_F(SfxTest, LoadsEveryEffectAndBindsItsConstantInOrder) {
	sfx *const globals[] = {sfxBomb, sfxChomp, sfxFalling, sfxHoho, sfxHoo, sfxHookFire, sfxHookHit,
	                        sfxHookReturned, sfxHookRope, sfxImpact, sfxJet, sfxNibble, sfxPhaser, sfxPock,
	                        sfxProjectile, sfxStep, sfxStomp, sfxTock, sfxUngh, sfxWind, sfxYahoo};
	for (u32 i = 0; i < 21; i++) {
		ASSERT_EQ(globals[i], &sfxList[i]) << i;
		ASSERT_NE(globals[i]->chunk, nullptr) << i;
		EXPECT_GT(globals[i]->chunk->alen, 0u) << i;
		EXPECT_EQ(globals[i]->channel, -1) << i;
		EXPECT_EQ(sfxByID(i), globals[i]);
	}
	const struct {
		const char *name;
		int index;
	} constants[] = {{"sfx-bomb", 0}, {"sfx-hookFire", 5}, {"sfx-hookReturne", 7}, {"sfx-step", 15}, {"sfx-yahoo", 20}};
	for (const auto &c : constants) {
		lVal *v = constant(c.name);
		ASSERT_TRUE(v && v->type == LV_INT) << c.name;
		EXPECT_EQ(v->vInt, c.index) << c.name;
	}
	// The name is cut, not the cut name bound beside the full one, and case is kept.
	EXPECT_EQ(constant("sfx-hookfire")->type, LV_SYM);
	for (i64 id : {-1LL, 21LL, 31LL, 1LL << 40}) EXPECT_EQ(sfxByID(id), nullptr) << id;
}

TEST_F(SfxTest, UndecodableDataLeavesNoEffectAndNoConstant) {
	const char junk[] = "not a sound at all";
	EXPECT_EQ(sfxNew(junk, sizeof junk, "sfx-junk"), nullptr);
	EXPECT_EQ(constant("sfx-junk")->type, LV_SYM);
	EXPECT_EQ(sfxByID(21), nullptr);
	// Every operation takes the missing effect and does nothing.
	sfxPlay(nullptr);
	sfxPlayPos(nullptr, 1.f, {});
	sfxLoop(nullptr, 1.f);
	EXPECT_EQ(playingChannels(), 0);
}

TEST_F(SfxTest, ChannelVolumeFollowsMasterVolumeDistanceAndIsHeldToTheMixersRange) {
	const struct {
		float master, volume, distance;
		int want;   // channel volume; -1: nothing plays
	} cases[] = {
		{0.5f, 1.f, 0.f, 64},        // sfxPlay's case: half the master volume
		{1.f, 0.5f, 0.f, 64},        // at the own position the given volume stands
		{1.f, 1.f, 64.f, 64},        // halfway to the limit, half as loud
		{1.f, 1.f, 127.99f, -1},     // about 0.0001 of the volume is too quiet to start
		{1.f, 1.f, 200.f, -1},       // beyond 128 blocks silent
		{1.f, 0.0009f, 0.f, -1},     // too quiet at any distance
		{2.f, 1.f, 0.f, 128},        // a master volume past 1 still gives the mixer at most 128
		{-0.05f, 1.f, 0.f, 0},       // and one below 0 gives 0, not the mixer's "query only"
		{1.f, NAN, 0.f, 0},
	};
	for (const auto &c : cases) {
		Mix_HaltChannel(-1);
		master             = c.master;
		sfxBomb->channel   = -1;
		const vec at       = {listener.pos.x + c.distance, listener.pos.y, listener.pos.z};
		sfxPlayPos(sfxBomb, c.volume, at);
		SCOPED_TRACE(testing::Message() << "master " << c.master << " volume " << c.volume << " at " << c.distance);
		if (c.want < 0) {
			EXPECT_EQ(sfxBomb->channel, -1);
			EXPECT_EQ(playingChannels(), 0);
		} else {
			ASSERT_GE(sfxBomb->channel, 0);
			EXPECT_EQ(Mix_Volume(sfxBomb->channel, -1), c.want);
		}
	}
	Mix_HaltChannel(-1);
	master = 0.5f;
	sfxPlay(sfxStep);
	ASSERT_GE(sfxStep->channel, 0);
	EXPECT_EQ(Mix_Volume(sfxStep->channel, -1), 64);
}

TEST_F(SfxTest, LoopStartsAdjustsStopsAndStopsOnlyOnce) {
	sfxLoop(sfxWind, 0.5f);
	const int ch = sfxWind->channel;
	ASSERT_GE(ch, 0);
	EXPECT_TRUE(Mix_Playing(ch));
	EXPECT_EQ(Mix_Volume(ch, -1), 64);
	sfxLoop(sfxWind, 1.f);   // a playing loop only changes its volume
	EXPECT_EQ(sfxWind->channel, ch);
	EXPECT_EQ(Mix_Volume(ch, -1), 128);
	EXPECT_EQ(playingChannels(), 1);
	sfxLoop(sfxWind, 0.005f);
	EXPECT_EQ(sfxWind->channel, -1);
	EXPECT_FALSE(Mix_Playing(ch));
	sfxLoop(sfxWind, 0.005f);
	EXPECT_EQ(sfxWind->channel, -1);
	EXPECT_EQ(playingChannels(), 0);
}

TEST_F(SfxTest, OneShotNeverTakesOverALoopsChannel) {
	// With one channel the loop holds it: one-shots find none, and the loop stays the record's to stop.
	Mix_AllocateChannels(1);
	sfxLoop(sfxJet, 0.5f);
	ASSERT_EQ(sfxJet->channel, 0);
	sfxPlay(sfxJet);
	sfxPlay(sfxStep);
	EXPECT_EQ(sfxStep->channel, -1);
	EXPECT_EQ(sfxJet->channel, 0);
	EXPECT_EQ(Mix_Volume(0, -1), 64);
	sfxLoop(sfxJet, 0.f);
	EXPECT_FALSE(Mix_Playing(0));

	// A one-shot's channel, once it is done, may go to another effect: stopping the loop that the first
	// effect never started leaves that effect alone, and starting it really starts a loop.
	Mix_AllocateChannels(128);
	sfxPlay(sfxWind);
	const int shot = sfxWind->channel;
	ASSERT_GE(shot, 0);
	Mix_HaltChannel(shot);   // the one-shot ends
	sfxLoop(sfxHookRope, 1.f);
	ASSERT_EQ(sfxHookRope->channel, shot);
	sfxLoop(sfxWind, 0.f);
	EXPECT_TRUE(Mix_Playing(shot));
	sfxLoop(sfxWind, 0.5f);
	ASSERT_GE(sfxWind->channel, 0);
	EXPECT_NE(sfxWind->channel, shot);
	EXPECT_EQ(playingChannels(), 2);
}

TEST(SfxMuted, NothingLoadsOrPlaysWithoutTheAudioDevice) {
	lInit();
	clRoot    = lispCoreRoot();
	sfxEnable = 0;
	sfxInit();
	EXPECT_EQ(sfxCount, 0u);
	EXPECT_EQ(sfxBomb, nullptr);
	EXPECT_EQ(sfxYahoo, nullptr);
	EXPECT_EQ(sfxByID(0), nullptr);
	EXPECT_EQ(lResolveSym(lClosureIndex(clRoot), lValSym("sfx-bomb"))->type, LV_SYM);
	sfxPlay(sfxBomb);
	sfxPlayPos(sfxByID(0), 1.f, {});
	sfxLoop(sfxWind, 1.f);
	sfxFreeAll();
}

// Plays one effect through the disk driver at a master volume and returns the peak sample written.
int diskPeak(i64 id, float master, const std::string &file) {
	setenv("SDL_AUDIODRIVER", "disk", 1);
	setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
	setenv("SDL_DISKAUDIODELAY", "1", 1);
	lInit();
	clRoot = lispCoreRoot();
	if (!openAudio()) return -1;
	sfxMasterVolume = &master;
	sfxInit();
	sfx *s = sfxByID(id);
	sfxPlay(s);
	const int ch = s ? s->channel : -1;
	// The disk driver mixes on its own thread; wait for the effect to end, not for a time.
	for (int i = 0; ch >= 0 && Mix_Playing(ch) && i < 20000; i++) SDL_Delay(1);
	const bool ended = ch >= 0 && !Mix_Playing(ch);
	closeAudio();
	sfxMasterVolume = nullptr;
	unsetenv("SDL_DISKAUDIOFILE");
	unsetenv("SDL_DISKAUDIODELAY");
	if (!ended) return -1;
	FILE *f = fopen(file.c_str(), "rb");
	if (!f) return -1;
	int peak = 0;
	std::vector<int16_t> buf(4096);
	for (size_t n; (n = fread(buf.data(), sizeof(int16_t), buf.size(), f)) > 0;)
		for (size_t i = 0; i < n; i++) peak = std::max(peak, std::abs(static_cast<int>(buf[i])));
	fclose(f);
	return peak;
}

TEST(SfxDisk, PlayedEffectsWriteSamplesThatScaleWithTheMasterVolume) {
	const std::string file = (std::filesystem::temp_directory_path() /
	                          ("sfxdisk-" + std::to_string(getpid()) + ".raw")).string();
	const struct {
		i64 id;   // sfx-bomb, and sfx-hoho, a voice the mixer's own loader left empty at 22,050 Hz
		float master;
		bool loud;
	} cases[] = {{0, 1.f, true}, {3, 1.f, true}, {0, 0.f, false}};
	for (const auto &c : cases) {
		const int peak = diskPeak(c.id, c.master, file);
		SCOPED_TRACE(testing::Message() << "effect " << c.id << " master " << c.master);
		if (c.loud) EXPECT_GT(peak, 1000);
		else EXPECT_EQ(peak, 0);
	}
	std::filesystem::remove(file);
}

}   // namespace
