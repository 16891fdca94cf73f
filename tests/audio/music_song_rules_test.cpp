// Starting a song: reading the song rules file (heads, stretch lines, quoted lines, the line cap),
// the kits, seed and tempo, a missing file, the spread, and stopping the music channels.
#include "audio/music_fixture.h"

namespace cv::test {
namespace {

using namespace std::string_literals;

using MusicSongRulesTest = MusicTest;

// The 18 lines of the text before the melody's last two stretch lines mix heads, quoted lines and
// noise. Text ahead of the first head belongs to no section: its quoted line is not counted and
// its stretch line leaves the drum mode at -1. A head may lack its closing bracket or double it,
// but a remark after the brackets or a blank inside makes it an ordinary line, so the quoted line
// below stays in the section before.
TEST_F(MusicSongRulesTest, HeadsStretchLinesAndQuotedLines) {
  WriteAllSamples();
  VXLM_Load();
  // The s suffix on the literal keeps the NUL byte and what follows it; as a plain char pointer
  // the text would end there, without the last melody lines and the accompaniment.
  WriteSong("s",
            "\"before any head\"\r\n"
            "stretch random\n"
            "[drums]\n"
            "  \"1   2\"  \n"
            "\"1 \"\"3\"\n"
            "[Chords]] a remark\n"  // not a head: the line stays in DRUMS
            "\"12\"\n"
            "[Chords]\n"
            "\"qwer\"\n"
            "StReTcH=whatever DOUBLE\n"
            "[BASS]]\n"
            "STRETCH RANDOM+\n"
            "\"  1   1  \"\n"
            "[DRUMS ]\n"  // a blank inside: not a head either
            "\"z\"\n"
            "[melody]\n"
            "STRETCH\n"
            "stretch FALSE\0ignored after the NUL\n"
            "stretch = random\n"
            "\"q\"\n"
            "[ACCOMPANY\n"
            "STRETCH nothing known\n"
            "; a remark\n"
            "\"e\""s);
  VXLM_NewSong("s", 5, 250);
  ASSERT_EQ(VXLM_Playing, 1);
  EXPECT_EQ(VXLM_Many, (std::array<int, 5>{3, 1, 2, 1, 1}));
  EXPECT_EQ(VXLM_Set[1], "1   2");
  // Quote characters inside a line are dropped as well, while blanks between the outer quotes
  // survive, as the bass line shows.
  EXPECT_EQ(VXLM_Set[2], "1 3");
  EXPECT_EQ(VXLM_Set[3], "12");
  EXPECT_EQ(VXLM_Set[1001], "qwer");
  EXPECT_EQ(VXLM_Set[2001], "  1   1  ");
  EXPECT_EQ(VXLM_Set[2002], "z");
  EXPECT_EQ(VXLM_Set[3001], "q");
  EXPECT_EQ(VXLM_Set[4001], "e");
  // The drums and the accompaniment keep -1, one without a stretch line of its own, the other with
  // an unknown word. In the melody the last stretch line wins: random gives 1.
  EXPECT_EQ(VXLM_Stretch, (std::array<int, 5>{-1, -2, 2, 1, -1}));
}

// Sections lie 1000 keys apart in VXLM_Set, so the melody owns the keys from 3001 and the
// accompaniment starts at 4001. The cap keeps a long section from running into the next one.
TEST_F(MusicSongRulesTest, AtMost998LinesPerSection) {
  WriteAllSamples();
  VXLM_Load();
  std::string text = "[DRUMS]\n\"1\"\n[CHORDS]\n\"q\"\n[MELODY]\n";
  for (int k = 1; k <= 1000; ++k) text += "\"" + std::to_string(k) + "\"\n";
  WriteSong("long", text);
  VXLM_NewSong("long", 1, 250);
  EXPECT_EQ(VXLM_Many[3], 998);
  EXPECT_EQ(VXLM_Set[3001], "1");
  EXPECT_EQ(VXLM_Set[3998], "998");
  EXPECT_EQ(VXLM_Set[3999], "");
  EXPECT_EQ(VXLM_Set[4001], "");
}

TEST_F(MusicSongRulesTest, SeedTempoAndSpread) {
  WriteAllSamples();
  VXLM_Load();
  WriteSong("s", "[DRUMS]\n\"1\"\n[CHORDS]\n\"q\"\n");
  // A row lasts half the tempo in whole milliseconds, cut toward zero: 251 gives 125 and -3 gives
  // -1. Seed -1 takes the clock's reading as the seed.
  struct Case {
    int seed, tempo, song_seed, row_ms;
  } cases[] = {{5, 250, 5, 125}, {5, 251, 5, 125}, {7, -3, 7, -1}, {-1, 250, kStart + 40, 125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    plat::AdvanceClock(c.seed == -1 ? 40 : 0);
    // A spread other than the default goes in first, so that 0.3 afterwards proves the song start
    // resets it.
    VXLM_Pan(0.5f);
    VXLM_NewSong("s", c.seed, c.tempo);
    EXPECT_EQ(VXLM_SongSeed, c.song_seed);
    EXPECT_EQ(VXLM_Tempo, c.row_ms);
    EXPECT_FLOAT_EQ(VXLM_StereoSeperation, 0.3f);
    // The first row is due 250 ms after the start whatever the tempo, even for the negative one.
    EXPECT_EQ(VXLM_BeatAt, plat::Millisecs() + 250);
    EXPECT_EQ(VXLM_SongAt, 0);
    EXPECT_EQ(VXLM_PatternAt, 1);
    // The first pattern is already built here, but row 0 is left for the first tick.
    EXPECT_EQ(VXLM_RowAt, -1);
  }
  // The song's own draws follow from the seed times 1024, taken right after the file is read.
  VXLM_NewSong("s", 5, 250);
  const auto mutes = VXLM_Mute;
  const auto two = VXLM_PatternTwo;
  const auto decay = VXLM_Takeaway;
  // 5 * 1024 = 5120. The first 20 draws from that seed are the mute plan, which the first pattern
  // then takes over as VXLM_Mute.
  plat::SeedRnd(5120);
  std::array<int, 20> plan{};
  for (int& ahead : plan) ahead = plat::Rand(0, 1);
  VXLM_NewSong("s", 5, 250);
  EXPECT_EQ(VXLM_PatternTwo, two);
  EXPECT_EQ(VXLM_Takeaway, decay);
  EXPECT_EQ(VXLM_Mute[2], mutes[2]);
  // Voices 0 to 3 are left out because the mute corrections may change them after the draw.
  for (size_t v = 4; v < 20; ++v) EXPECT_EQ(VXLM_Mute[v], plan[v]) << v;  // not corrected
  for (int t = 1; t <= 3; ++t) {
    const float lo[] = {0.09f, 0.055f, 0.08f}, hi[] = {0.14f, 0.08f, 0.11f};
    for (int which = 0; which < 2; ++which) {
      // Each tonal part has two decays and two sample numbers, at 2 * t and 2 * t + 1.
      const float d = VXLM_Takeaway[static_cast<size_t>(2 * t + which)];
      EXPECT_GE(d, lo[t - 1]);
      EXPECT_LE(d, hi[t - 1]);
    }
    EXPECT_NE(VXLM_PatternTwo[static_cast<size_t>(2 * t)],
              VXLM_PatternTwo[static_cast<size_t>(2 * t + 1)]);
  }
}

TEST_F(MusicSongRulesTest, AMissingFileStartsNothingButTheKitsAreReplaced) {
  WriteAllSamples();
  VXLM_Load();
  const int kit_a_kick = VXLM_inst[1];
  // A leftover count, to show that the old rules are cleared even when no new ones can be read.
  VXLM_Many[2] = 4;
  VXLM_NewSong("nosuchsong", 3, 250);
  EXPECT_EQ(VXLM_Playing, 0);
  EXPECT_EQ(VXLM_Many[2], 0);
  EXPECT_EQ(VXLM_Stretch[2], -1);
  EXPECT_NE(VXLM_inst[1], kit_a_kick);
  EXPECT_NE(VXLM_inst[1], 0);
  EXPECT_NE(VXLM_inst[11], 0);
  // A successful start would have left -1 here.
  EXPECT_EQ(VXLM_RowAt, 0) << "the song position is untouched";
}

TEST_F(MusicSongRulesTest, PartsWithOneOrNoSampleStillStart) {
  // One sample per part: two different numbers cannot be drawn, so both are that one.
  WriteAllSamples(1);
  VXLM_Load();
  WriteSong("s", "[DRUMS]\n\"1\"\n[CHORDS]\n\"q\"\n");
  VXLM_NewSong("s", 9, 250);
  ASSERT_EQ(VXLM_Playing, 1);
  for (size_t i = 2; i < 8; ++i) EXPECT_EQ(VXLM_PatternTwo[i], 1) << i;

  VXLM_PatternHave = {0, 0, 0, 0, 0};
  VXLM_NewSong("s", 9, 250);
  for (int t = 1; t <= 3; ++t) {
    // Checking the sum lets 0 and 1 pass in either order.
    EXPECT_EQ(VXLM_PatternTwo[static_cast<size_t>(2 * t)] +
                  VXLM_PatternTwo[static_cast<size_t>(2 * t + 1)],
              1);
  }
}

TEST_F(MusicSongRulesTest, StopEmptiesEveryMusicSlot) {
  WriteAllSamples();
  VXLM_Load();
  // A cued sound waits until it is resumed, so both calls are needed to get a sounding channel.
  const int playing = plat::CueSound(VXLM_inst[1]);
  plat::ResumeChannel(playing);
  ASSERT_TRUE(plat::ChannelPlaying(playing));
  Channel[1] = playing;
  Channel[7] = plat::AllocChannel();  // never cued
  Channel[20] = plat::AllocChannel();  // the effect ring is not the music's
  VXLM_Playing = 1;
  VXLM_Stop();
  EXPECT_EQ(VXLM_Playing, 0);
  for (size_t v = 0; v < 20; ++v) EXPECT_EQ(Channel[v], 0) << v;
  EXPECT_FALSE(plat::ChannelPlaying(playing));
  EXPECT_NE(Channel[20], 0);
}

}  // namespace
}  // namespace cv::test
