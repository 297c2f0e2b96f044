// The audio service: effect ids never reused, stop rules (0, unknown, finished, reused backend
// handles), the silent backend's semantics, volumes, and what is reported to the trace.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "glimmora/audio.h"
#include "glimmora/engine.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

// A mixer with two channels: a new effect takes the first free channel, so handles come back.
// finish() ends the sound on a channel as if it had played out.
class TwoChannels : public AudioBackend {
 public:
  // Lives outside the backend, so a test can read what reached the mixer and change its state
  // while the engine owns the backend.
  struct Log {
    std::vector<int> stopped;
    std::vector<std::string> started;
    // Tests clear an entry directly to act out a sound that has ended by itself, without a
    // stopEffect call.
    bool busy[2] = {false, false};
    bool refuse = false;
  };
  explicit TwoChannels(Log* log) : log_(log) {}
  void playMusic(const std::string&, bool) override {}
  void resumeMusic() override {}
  void setMusicVolume(float) override {}
  // The handle is the index of the lowest free channel, so a freed channel gives the same handle
  // again. Returns -1 when refuse is set or both channels are busy; started lists only sounds that
  // got a channel.
  int playEffect(const std::string& path, bool, float, float, float) override {
    if (log_->refuse) return -1;
    for (int c = 0; c < 2; ++c) {
      if (!log_->busy[c]) {
        log_->busy[c] = true;
        log_->started.push_back(path);
        return c;
      }
    }
    return -1;
  }
  // The handle is used as an index and must be 0 or 1, so the -1 of a failed start must not be
  // passed in.
  void stopEffect(int handle) override {
    log_->stopped.push_back(handle);
    log_->busy[handle] = false;
  }
  // The range is checked before the lookup, so -1 simply counts as not playing.
  bool isEffectPlaying(int handle) override {
    return handle >= 0 && handle < 2 && log_->busy[handle];
  }
  void setEffectsVolume(float) override {}

 private:
  // Not owned; it has to outlive the backend.
  Log* log_;
};

class AudioTest : public gmtest::EngineTest {};

// Replaces the backend with the two-channel mixer, whose log is a member of the fixture and can be
// used by each test.
class ChannelAudioTest : public gmtest::EngineTest {
 protected:
  void options(EngineOptions& opts) override { opts.audio = std::make_unique<TwoChannels>(&mixer); }
  TwoChannels::Log mixer;
};

TEST_F(AudioTest, SilentBackendEndsOneShotsAtOnceAndKeepsLoops) {
  Audio& a = audio();
  const unsigned tap = a.playEffect("Glimmora_TapSound.mp3");
  const unsigned rub = a.playEffect("Glimmora_Rubbing.mp3", true);
  EXPECT_FALSE(a.isEffectPlaying(tap));
  EXPECT_TRUE(a.isEffectPlaying(rub));
  EXPECT_TRUE(a.isLooping(rub));
  EXPECT_EQ(a.loopingEffectCount(), 1u);
  // Ten seconds of frames do not end a loop; only a stop does.
  runFrames(600);
  EXPECT_TRUE(a.isEffectPlaying(rub));
  a.stopEffect(rub);
  EXPECT_FALSE(a.isEffectPlaying(rub));
  EXPECT_EQ(a.loopingEffectCount(), 0u);
}

TEST_F(AudioTest, IdsAreUniqueAndNeverReused) {
  std::set<unsigned> seen;
  unsigned last = 0;
  for (int i = 0; i < 300; ++i) {
    if (i == 150) {
      // A restarted engine goes on counting.
      Engine::shutdown();
      // Called by hand to build a new engine in the middle of the test. last and seen are kept, so
      // the first id after the restart must still be larger than those before it.
      SetUp();
    }
    const unsigned id = audio().playEffect(i % 3 == 0 ? "loop.mp3" : "one.mp3", i % 3 == 0);
    EXPECT_GT(id, last);
    EXPECT_TRUE(seen.insert(id).second);
    last = id;
    // Ids are freed in different ways along the way: some by a single stop, some by stopping
    // everything. None of this may make an id available again.
    if (i % 2 == 0) audio().stopEffect(id);
    if (i % 50 == 0) audio().stopAllEffects();
  }
  EXPECT_GT(*seen.begin(), 0u);
}

// Stop requests are traced even when there is nothing to stop, so the trace shows what was asked
// for, not what had an effect.
TEST_F(AudioTest, EveryRequestIsTraced) {
  Audio& a = audio();
  a.playBackgroundMusic("Glimmora_BG.mp3", true);
  a.resumeBackgroundMusic();
  a.setBackgroundMusicVolume(0.5f);
  a.setEffectsVolume(2.0f);  // clamped
  const unsigned id = a.playEffect("Glimmora_Rubbing.mp3", true);
  const std::string ids = std::to_string(id);
  a.stopEffect(id);
  a.stopEffect(0);
  a.stopEffect(id);      // already stopped
  a.stopEffect(id + 1);  // not handed out yet
  std::vector<std::string> lines;
  // Joins name and body with a space, so an event with an empty body leaves a trailing space, as
  // in the music_resume entry.
  for (const auto& e : trace.events) lines.push_back(e.ev + " " + e.body);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "music \"file\":\"Glimmora_BG.mp3\",\"loop\":true",
                       "music_resume ",
                       "volume \"music\":0.5",
                       "volume \"effects\":1",
                       "sound \"file\":\"Glimmora_Rubbing.mp3\",\"loop\":true,\"id\":" + ids,
                       "stop \"id\":" + ids,
                       "stop \"id\":0",
                       "stop \"id\":" + ids,
                       "stop \"id\":" + std::to_string(id + 1),
                   }));
  EXPECT_FLOAT_EQ(a.getEffectsVolume(), 1.0f);
}

TEST_F(ChannelAudioTest, StoppingAFinishedIdNeverStopsTheSoundOnItsOldChannel) {
  Audio& a = audio();
  const unsigned first = a.playEffect("a.mp3");
  mixer.busy[0] = false;  // played out; channel 0 is free again
  const unsigned second = a.playEffect("b.mp3", true);
  ASSERT_TRUE(mixer.busy[0]);  // the new sound reuses channel 0
  // This id once had handle 0, which now belongs to the second sound. Passing the old handle on
  // would silence the wrong sound.
  a.stopEffect(first);
  a.stopEffect(0);
  a.stopEffect(second + 10);
  // None of the three stops may reach the backend: one id is finished, one is 0 and one has not
  // been handed out.
  EXPECT_TRUE(mixer.stopped.empty());
  EXPECT_TRUE(a.isEffectPlaying(second));
  a.stopEffect(second);
  EXPECT_EQ(mixer.stopped, (std::vector<int>{0}));
  EXPECT_FALSE(a.isEffectPlaying(second));
}

TEST_F(ChannelAudioTest, AnEffectThatCannotStartStillUsesUpItsId) {
  Audio& a = audio();
  mixer.refuse = true;
  const unsigned lost = a.playEffect("a.mp3");
  mixer.refuse = false;
  const unsigned next = a.playEffect("b.mp3");
  // The failed start took an id as well, so the numbering does not depend on whether the backend
  // could play the sound.
  EXPECT_EQ(next, lost + 1);
  EXPECT_FALSE(a.isEffectPlaying(lost));
  a.stopEffect(lost);
  EXPECT_TRUE(mixer.stopped.empty());
  EXPECT_TRUE(a.isEffectPlaying(next));
  // Paths reach the backend through the asset folder.
  ASSERT_EQ(mixer.started.size(), 1u);
  EXPECT_EQ(mixer.started[0], Engine::get().assetPath("b.mp3"));
}

TEST_F(ChannelAudioTest, StopAllStopsOnlyWhatStillPlays) {
  Audio& a = audio();
  const unsigned one = a.playEffect("a.mp3");
  const unsigned loop = a.playEffect("b.mp3", true);
  mixer.busy[0] = false;  // `one` played out
  // Drops the events of the two starts, leaving only what stopAllEffects reports.
  trace.clear();
  a.stopAllEffects();
  // Only channel 1 is stopped and only the loop's id is traced; the finished sound on channel 0
  // appears in neither.
  EXPECT_EQ(mixer.stopped, (std::vector<int>{1}));
  ASSERT_EQ(trace.named("stop").size(), 1u);
  EXPECT_EQ(trace.named("stop")[0].body, "\"id\":" + std::to_string(loop));
  EXPECT_FALSE(a.isEffectPlaying(one));
  EXPECT_FALSE(a.isEffectPlaying(loop));
}

}  // namespace
