// The per-frame tick: the row clock and its catching up, the notes of each row on Channel slots
// 0 to 4 with their pans, rates and volumes, the envelopes, the lead-ins of silent voices, cuts.
#include <vector>

#include "audio/music_fixture.h"

namespace cv::test {
namespace {

class MusicTickTest : public MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    WriteAllSamples(2);
    VXLM_Load();
    VXLM_Playing = 1;
    VXLM_Tempo = 125;
    VXLM_BeatAt = plat::Millisecs() - 1;  // row 0 is due
    VXLM_RowAt = -1;
    VXLM_PatternAt = 1;
    VXLM_SongAt = 0;
    VXLM_SongSeed = 1;
    VXLM_Chord = "qqqq";
    VXLM_PatternUse = {0, 1, 2, 1, 0};
    VXLM_Takeaway = {0, 0, 0.1f, 0.12f, 0.06f, 0.07f, 0.09f, 0.1f, 0, 0};
    VXLM_StereoSeperation = 0.3f;
  }
  static void SetRow(int row, float a, float b, float bass, float lead, float acc) {
    const float values[] = {a, b, bass, lead, acc};
    for (int v = 0; v < 5; ++v) {
      VXLM_Pattern[static_cast<size_t>(v * kPatternStride + row)] = values[v];
    }
  }
  // Makes every row due at once: the clock is far past the due time.
  static void AllRowsDue() {
    VXLM_Tempo = 1;
    VXLM_BeatAt = plat::Millisecs() - 10000;
  }
};

TEST_F(MusicTickTest, NothingWhileNoSongPlays) {
  VXLM_Playing = 0;
  SetRow(0, 1, 1, 1, 1, 1);
  VXLM_Vol[2] = 0.5f;
  VXLM_Play();
  EXPECT_EQ(VXLM_RowAt, -1);
  EXPECT_EQ(VXLM_BeatAt, plat::Millisecs() - 1);
  for (size_t v = 0; v < 5; ++v) EXPECT_EQ(Channel[v], 0);
  EXPECT_EQ(VXLM_Vol[2], 0.5f);
}

TEST_F(MusicTickTest, RowsCatchUpOnePerCallOnTheirOwnDueTimes) {
  const int32_t start = plat::Millisecs();
  VXLM_BeatAt = start + 125;
  VXLM_Play();
  EXPECT_EQ(VXLM_RowAt, -1);
  plat::AdvanceClock(1000);  // one long frame
  std::vector<int> rows;
  for (int call = 0; call < 60; ++call) {
    const int before = VXLM_RowAt;
    VXLM_Play();
    rows.push_back(VXLM_RowAt - before);
    plat::AdvanceClock(17);
  }
  // Rows due at +125 .. +875 before the long frame ended, then more while they were caught up.
  for (int call = 0; call < 8; ++call) EXPECT_EQ(rows[static_cast<size_t>(call)], 1) << call;
  for (const int step : rows) EXPECT_LE(step, 1);
  const int32_t now = plat::Millisecs();
  const int played = VXLM_RowAt + 1;
  EXPECT_EQ(VXLM_BeatAt, start + 125 * (played + 1));
  EXPECT_GE(VXLM_BeatAt, now - 17);
  EXPECT_LE(VXLM_BeatAt, now + 125);
}

TEST_F(MusicTickTest, ADueTimeFarAheadOfTheClockIsDueNow) {
  VXLM_BeatAt = plat::Millisecs() + 200000;
  VXLM_Play();
  EXPECT_EQ(VXLM_RowAt, 0);
  VXLM_BeatAt = plat::Millisecs() + 100000;
  VXLM_Play();
  EXPECT_EQ(VXLM_RowAt, 0);
}

TEST_F(MusicTickTest, NoteStartsOnTheVoicesChannels) {
  VXLM_Chord = "tqqq";  // chord root 1.498 on rows 0 to 15
  SetRow(0, 1, 2, VXLM_NoteVal("z"), VXLM_NoteVal("q"), VXLM_NoteVal("e"));
  VXLM_Play();
  const float root = 1.498f;
  struct Expect {
    float volume, pan, rate;
  } expect[] = {{0.25f, 0.3f, 1}, {0.25f, -0.3f, 1}, {0.25f, -0.15f, 0.5f * root},
                {0.25f, 0, root}, {0.125f, 0.15f, 1.26f * root}};
  for (size_t v = 0; v < 5; ++v) {
    SCOPED_TRACE(v);
    const int channel = Channel[v];
    ASSERT_NE(channel, 0);
    EXPECT_TRUE(plat::ChannelPlaying(channel));
    EXPECT_FLOAT_EQ(plat::ChannelVolume(channel), expect[v].volume);
    EXPECT_FLOAT_EQ(plat::ChannelPan(channel), expect[v].pan);
    EXPECT_FLOAT_EQ(plat::ChannelRate(channel), expect[v].rate);
    if (v >= 2) {
      EXPECT_EQ(VXLM_Vol[v], 1.0f);
    }
  }

  // The next frame, no row due: the tonal voices fade by their decay, the drums keep theirs; a
  // change of the music volume reaches the tonal voices at once.
  Options[OptMusic] = 100;
  VXLM_TakeawayUse = {0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  VXLM_BeatAt = plat::Millisecs() + 125;
  VXLM_Play();
  EXPECT_FLOAT_EQ(VXLM_Vol[2], 1 - 0.12f);
  EXPECT_FLOAT_EQ(VXLM_Vol[3], 1 - 0.06f);
  EXPECT_FLOAT_EQ(VXLM_Vol[4], 1 - 0.1f);
  EXPECT_FLOAT_EQ(plat::ChannelVolume(Channel[2]), 0.5f * (1 - 0.12f));
  EXPECT_FLOAT_EQ(plat::ChannelVolume(Channel[4]), 0.25f * (1 - 0.1f));
  EXPECT_FLOAT_EQ(plat::ChannelVolume(Channel[0]), 0.25f);
}

TEST_F(MusicTickTest, HugeVolumesFromTheSettingsFilePlayAtFullVolume) {
  Options[OptMusic] = Options[OptMaster] = 65536;  // their int product would wrap to 0
  VXLM_Chord = "qqqq";
  SetRow(0, 1, 2, VXLM_NoteVal("z"), VXLM_NoteVal("q"), VXLM_NoteVal("e"));
  VXLM_Play();
  for (size_t v = 0; v < 5; ++v) {
    SCOPED_TRACE(v);
    EXPECT_FLOAT_EQ(plat::ChannelVolume(Channel[v]), 1.0f);
  }
  VXLM_BeatAt = plat::Millisecs() + 125;
  VXLM_Play();  // the envelopes fade from there, still far above full
  EXPECT_FLOAT_EQ(plat::ChannelVolume(Channel[2]), 1.0f);
}

TEST_F(MusicTickTest, EnvelopeStopsAtZeroAndTheNoteRingsOn) {
  SetRow(0, 0, 0, 1, 0, 0);
  VXLM_Play();
  const int bass = Channel[2];
  VXLM_Vol[2] = 0.05f;
  VXLM_Takeaway[2] = 0.09f;
  VXLM_BeatAt = plat::Millisecs() + 125;
  VXLM_Play();
  EXPECT_EQ(VXLM_Vol[2], 0.0f);
  EXPECT_EQ(plat::ChannelVolume(bass), 0.0f);
  EXPECT_TRUE(plat::ChannelPlaying(bass));
  EXPECT_EQ(Channel[2], bass);

  // A voice whose channel has stopped keeps its level.
  VXLM_Vol[3] = 0.7f;
  Channel[3] = plat::AllocChannel();
  VXLM_Play();
  EXPECT_EQ(VXLM_Vol[3], 0.7f);
}

TEST_F(MusicTickTest, CutsRestsAndMissingSamples) {
  SetRow(0, 3, 3, 1, 1, 1);
  SetRow(1, 9, 0, 0, 1.5f, 1);
  SetRow(2, -1, 0, 1, 0, 0);
  AllRowsDue();
  VXLM_Play();
  std::array<int, 5> first{};
  for (size_t v = 0; v < 5; ++v) first[v] = Channel[v];
  VXLM_Play();
  // Drum value 9 and tonal 0.0 are no notes: those voices ring on.
  EXPECT_EQ(Channel[0], first[0]);
  EXPECT_EQ(Channel[1], first[1]);
  EXPECT_EQ(Channel[2], first[2]);
  EXPECT_TRUE(plat::ChannelPlaying(first[2]));
  // A note on the next row cuts the voice's previous note for a fresh channel.
  EXPECT_NE(Channel[3], first[3]);
  EXPECT_FALSE(plat::ChannelPlaying(first[3]));
  EXPECT_TRUE(plat::ChannelPlaying(Channel[3]));
  EXPECT_FLOAT_EQ(plat::ChannelRate(Channel[3]), 1.5f);

  // A sample number without a file is a rest: the bass already sounding is not cut.
  VXLM_PatternUse[1] = 3;
  VXLM_Play();
  EXPECT_EQ(Channel[2], first[2]);
  EXPECT_TRUE(plat::ChannelPlaying(first[2]));
  EXPECT_EQ(Channel[0], first[0]);  // a negative drum value strikes nothing
}

TEST_F(MusicTickTest, SpreadChangesReachOnlyNewNotes) {
  SetRow(0, 1, 1, 1, 0, 0);
  SetRow(1, 1, 0, 1, 0, 0);
  AllRowsDue();
  VXLM_Play();
  const int kit_b = Channel[1];
  VXLM_Pan(0.5f);
  VXLM_Play();
  EXPECT_FLOAT_EQ(plat::ChannelPan(Channel[0]), 0.5f);
  EXPECT_FLOAT_EQ(plat::ChannelPan(Channel[2]), -0.25f);
  EXPECT_EQ(Channel[1], kit_b);
  EXPECT_FLOAT_EQ(plat::ChannelPan(kit_b), -0.3f);
}

// Rows (0 to 63) on which a muted lead with notes on every row starts one.
std::vector<int> LeadInRows(const std::string& chord, int ahead, int code) {
  VXLM_Chord = chord;
  VXLM_Mute = {};
  VXLM_Mute[3] = 1;
  VXLM_MuteAhead = {};
  VXLM_MuteAhead[3] = ahead;
  VXLM_MuteAheadGo.fill(1);
  VXLM_MuteAheadGo[3] = code;
  VXLM_RowAt = -1;
  Channel[3] = 0;
  for (int r = 0; r < 64; ++r) VXLM_Pattern[static_cast<size_t>(3 * kPatternStride + r)] = 1.0f;
  std::vector<int> rows;
  for (int r = 0; r < 64; ++r) {
    const int before = Channel[3];
    VXLM_Play();
    if (Channel[3] != before) rows.push_back(r);
  }
  return rows;
}

std::vector<int> Span(int from, int to) {
  std::vector<int> rows;
  for (int r = from; r <= to; ++r) rows.push_back(r);
  return rows;
}

TEST_F(MusicTickTest, SilentVoicesComeInEarlyBeforeTheirSection) {
  struct Case {
    const char* chord;
    int ahead, code;
    std::vector<int> rows;
  } cases[] = {{"qqqq", 0, 1, Span(48, 63)}, {"qqqq", 0, 2, Span(56, 63)},
               {"qqqq", 1, 1, {}},           {"qqqqqq", 0, 1, {}},
               {"qq", 0, 1, Span(16, 63)},   {"qq", 0, 2, Span(24, 63)},
               {"", 0, 2, Span(0, 63)},      {"", 0, 1, Span(0, 63)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chord) + " " + std::to_string(c.ahead) + std::to_string(c.code));
    AllRowsDue();
    EXPECT_EQ(LeadInRows(c.chord, c.ahead, c.code), c.rows);
  }
}

TEST_F(MusicTickTest, RowsPastTheChordLineHaveNoPitch) {
  // Two chord keys: rows 32 to 63 lie past the line. Those notes are cued, silent, at no rate.
  VXLM_Chord = "qt";
  for (int r = 0; r < 64; ++r) SetRow(r, 0, 0, 0, 1, 0);
  AllRowsDue();
  for (int r = 0; r < 32; ++r) VXLM_Play();
  EXPECT_TRUE(plat::ChannelPlaying(Channel[3]));
  EXPECT_FLOAT_EQ(plat::ChannelRate(Channel[3]), 1.498f);
  VXLM_Play();
  EXPECT_EQ(VXLM_RowAt, 32);
  EXPECT_NE(Channel[3], 0);
  EXPECT_FALSE(plat::ChannelPlaying(Channel[3]));
}

TEST_F(MusicTickTest, AfterRow63TheNextPatternIsBuilt) {
  VXLM_Many = {1, 1, 1, 1, 1};
  VXLM_Set[1] = "1";
  VXLM_Set[1001] = "qqqq";
  VXLM_Set[2001] = VXLM_Set[3001] = VXLM_Set[4001] = "q";
  VXLM_Stretch.fill(0);
  VXLM_Mute = {};
  VXLM_MuteAhead = {};
  VXLM_RowAt = 62;
  AllRowsDue();
  VXLM_Play();
  EXPECT_EQ(VXLM_RowAt, 63);
  EXPECT_EQ(VXLM_SongAt, 0);
  VXLM_Play();
  EXPECT_EQ(VXLM_RowAt, 0);
  EXPECT_EQ(VXLM_SongAt, 1);
  EXPECT_EQ(VXLM_PatternAt, 1);
  EXPECT_EQ(VXLM_Chord, "qqqq");
  EXPECT_EQ(VXLM_Pattern[0], 1.0f);
  // Row 0 of the new pattern played: some kit struck (at least one kit plays in every section).
  EXPECT_TRUE(Channel[0] != 0 || Channel[1] != 0);
}

}  // namespace
}  // namespace cv::test
