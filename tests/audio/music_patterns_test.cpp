// The pattern builder: sections as long as their chord lines, lines laid onto the rows, stretching,
// the mute corrections, note keys, empty lines, and the same patterns again for the same seed.
#include <set>
#include <vector>

#include "audio/music_fixture.h"

namespace cv::test {
namespace {

class MusicPatternsTest : public MusicTest {
 protected:
  // Song rules put straight into the tables: one list of lines per section, stretch modes all 0.
  void Rules(const std::array<std::vector<std::string>, 5>& sections) {
    for (int s = 0; s < 5; ++s) {
      const auto& lines = sections[static_cast<size_t>(s)];
      VXLM_Many[static_cast<size_t>(s)] = static_cast<int>(lines.size());
      VXLM_Stretch[static_cast<size_t>(s)] = 0;
      for (size_t k = 0; k < lines.size(); ++k) VXLM_Set[1000 * s + k + 1] = lines[k];
    }
  }
  // The first pattern of a song, as a song start makes it.
  void Begin(int seed) {
    VXLM_SongSeed = seed;
    VXLM_SongAt = VXLM_PatternAt = VXLM_RowAt = -1;
    VXLM_Chord.clear();
    VXLM_NextPattern();
  }
  static float Row(int voice, int row) {
    return VXLM_Pattern[static_cast<size_t>(voice * kPatternStride + row)];
  }
};

TEST_F(MusicPatternsTest, SectionLengthFollowsTheChordLine) {
  struct Case {
    int keys;
    std::vector<int> patterns;  // VXLM_PatternAt after each step
  } cases[] = {{0, {1, 1, 1}},       {3, {1, 1, 1}},          {7, {1, 1, 1}},
               {8, {1, 2, 1, 2}},    {11, {1, 2, 1, 2}},      {16, {1, 2, 3, 4, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Rules({{{"1"}, {std::string(static_cast<size_t>(c.keys), 'q')}, {"z"}, {"q"}, {"q"}}});
    Begin(3);
    std::vector<int> seen{VXLM_PatternAt};
    while (seen.size() < c.patterns.size()) {
      VXLM_NextPattern();
      seen.push_back(VXLM_PatternAt);
    }
    EXPECT_EQ(seen, c.patterns);
    EXPECT_EQ(VXLM_SongAt, static_cast<int>(c.patterns.size()) - 1);
  }
}

TEST_F(MusicPatternsTest, LinesOnTheRows) {
  const std::string drums48 = "1   2   3   4   5   6   7   8   1 9 2 0 3 a 4 . ";
  std::string drums70;
  for (int i = 0; i < 70; ++i) drums70 += static_cast<char>('1' + i % 8);
  std::string tonal48;
  for (int i = 0; i < 48; ++i) tonal48 += "qwertyui"[i % 8];
  // A chord line of 8 keys: sections of two patterns.
  Rules({{{drums48}, {"qqqqrrrr"}, {tonal48}, {"Q1w4e8r-t. "}, {""}}});
  VXLM_Set[70] = "";  // the drum section's second line is never picked: one line each here
  Begin(11);
  ASSERT_EQ(VXLM_DrumloopA, drums48);
  for (int r = 0; r < 64; ++r) {
    const char c = drums48[static_cast<size_t>(r % 48)];
    const float digit = (c >= '0' && c <= '9') ? static_cast<float>(c - '0') : 0.0f;
    EXPECT_EQ(Row(0, r), digit) << r;
    EXPECT_EQ(Row(1, r), digit) << r;
    EXPECT_EQ(Row(2, r), VXLM_NoteVal(std::string(1, tonal48[static_cast<size_t>(r % 48)])));
    EXPECT_EQ(Row(4, r), 0.0f) << "an empty line is silent";
  }
  const float lead[] = {1.0f, 0, 1.122f, 0, 1.26f, 0, 1.335f, 0, 1.498f, 0, 0};
  for (int r = 0; r < 11; ++r) EXPECT_EQ(Row(3, r), lead[r]) << r;

  // Pattern 2 of the section: the drums start again, the tonal lines go on at row 64 of the
  // section, and nothing beyond the 64 rows of a voice is written.
  VXLM_NextPattern();
  ASSERT_EQ(VXLM_PatternAt, 2);
  EXPECT_EQ(Row(0, 0), 1.0f);
  EXPECT_EQ(Row(2, 0), VXLM_NoteVal(std::string(1, tonal48[16])));
  EXPECT_EQ(Row(3, 0), VXLM_NoteVal(std::string(1, "Q1w4e8r-t. "[64 % 11])));
  for (int v = 0; v < 5; ++v) {
    for (int r = 64; r < 70; ++r) EXPECT_EQ(Row(v, r), 0.0f);
  }
  for (size_t i = 350; i < VXLM_Pattern.size(); ++i) ASSERT_EQ(VXLM_Pattern[i], 0.0f) << i;

  // A drum line longer than a pattern plays only its first 64 characters, in every pattern.
  Rules({{{drums70}, {"q"}, {"z"}, {"q"}, {"q"}}});
  Begin(11);
  EXPECT_EQ(Row(0, 63), static_cast<float>(drums70[63] - '0'));
  VXLM_NextPattern();
  EXPECT_EQ(Row(0, 0), 1.0f);
}

TEST_F(MusicPatternsTest, NoteKeys) {
  struct Case {
    const char* key;
    float ratio;
  } cases[] = {{"z", 0.5f},   {"s", 0.5295f}, {"m", 0.944f},  {"q", 1.0f},   {"2", 1.059f},
               {"u", 1.888f}, {"i", 2.0f},    {"9", 2.118f},  {"]", 2.996f}, {"=", 2.828f},
               {"Z", 0.5f},   {"Q", 1.0f},    {"I", 2.0f},    {"1", 0.0f},   {"4", 0.0f},
               {"8", 0.0f},   {"-", 0.0f},    {".", 0.0f},    {" ", 0.0f},   {"", 0.0f},
               {"a", 0.0f},   {"qq", 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(VXLM_NoteVal(c.key), c.ratio) << c.key;
  int keys = 0;
  for (int c = 0; c < 256; ++c) keys += VXLM_NoteVal(std::string(1, static_cast<char>(c))) != 0;
  EXPECT_EQ(keys, 32 + 22);  // 32 keys, and the upper case of their 22 letters
}

TEST_F(MusicPatternsTest, StretchModes) {
  struct Case {
    int mode;
    std::set<size_t> lengths;
  } cases[] = {{-1, {4}}, {0, {2}}, {1, {2, 4}}, {2, {2, 4, 8}}, {-2, {8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Rules({{{"12"}, {"q"}, {"z"}, {"q"}, {"q"}}});
    VXLM_Stretch[0] = c.mode;
    VXLM_Stretch[1] = -2;  // never applied to chords
    std::set<size_t> seen;
    for (int seed = 1; seed <= 60; ++seed) {
      Begin(seed);
      seen.insert(VXLM_DrumloopA.size());
      EXPECT_EQ(VXLM_Chord, "q");
    }
    EXPECT_EQ(seen, c.lengths);
  }
  Rules({{{"12"}, {"q"}, {"z"}, {"q"}, {"q"}}});
  VXLM_Stretch[0] = -2;
  Begin(1);
  EXPECT_EQ(VXLM_DrumloopA, "1   2   ");
  VXLM_Stretch[0] = -1;
  Begin(1);
  EXPECT_EQ(VXLM_DrumloopA, "1 2 ");
}

TEST_F(MusicPatternsTest, MuteCorrectionsAndLeadInCodes) {
  Rules({{{"1"}, {"q"}, {"z"}, {"q"}, {"q"}}});
  bool accompaniment_silent = false;
  for (int seed = 1; seed <= 200; ++seed) {
    VXLM_MuteAhead.fill(1);  // a plan that silences everything
    Begin(seed);
    EXPECT_EQ(VXLM_Mute[0] + VXLM_Mute[1], 1);
    EXPECT_EQ(VXLM_Mute[2] + VXLM_Mute[3], 1);
    EXPECT_EQ(VXLM_Mute[4], 1);
    for (int step = 0; step < 3; ++step) {
      VXLM_NextPattern();
      EXPECT_LE(VXLM_Mute[0] + VXLM_Mute[1], 1);
      EXPECT_LE(VXLM_Mute[2] + VXLM_Mute[3], 1);
      accompaniment_silent = accompaniment_silent || VXLM_Mute[4] == 1;
      for (size_t v = 0; v < 20; ++v) {
        EXPECT_TRUE(VXLM_MuteAhead[v] == 0 || VXLM_MuteAhead[v] == 1);
        EXPECT_TRUE(VXLM_MuteAheadGo[v] == 1 || VXLM_MuteAheadGo[v] == 2);
      }
    }
  }
  EXPECT_TRUE(accompaniment_silent);
}

TEST_F(MusicPatternsTest, SectionsWithoutLinesAreSilent) {
  Rules({{{}, {}, {""}, {}, {}}});
  VXLM_Set[1] = VXLM_Set[1001] = VXLM_Set[3001] = "";
  Begin(4);
  for (int step = 0; step < 3; ++step) {
    EXPECT_EQ(VXLM_PatternAt, 1);
    for (int v = 0; v < 5; ++v) {
      for (int r = 0; r < 64; ++r) ASSERT_EQ(Row(v, r), 0.0f);
    }
    VXLM_NextPattern();
  }
}

TEST_F(MusicPatternsTest, BassLineNumberFollowsTheChordLine) {
  Rules({{{"1"}, {"q", "qq", "qqq", "qqqq", "qqqqq"}, {"z", "zz", "zzz", "zzzz", "zzzzz"}, {"q"},
          {"q"}}});
  for (int seed = 1; seed <= 30; ++seed) {
    Begin(seed);
    for (int step = 0; step < 4; ++step) {
      EXPECT_EQ(VXLM_BassBeat.size(), VXLM_Chord.size());
      VXLM_NextPattern();
    }
  }
}

TEST_F(MusicPatternsTest, TheSameSeedGivesTheSameSong) {
  std::vector<std::string> drums, chords, bass, lead, acc;
  for (int k = 0; k < 9; ++k) {
    drums.push_back(std::string(static_cast<size_t>(8 + k), static_cast<char>('1' + k % 8)));
    chords.push_back(std::string(static_cast<size_t>(4 * (1 + k % 3)), "qrty"[k % 4]));
    bass.push_back(std::string(static_cast<size_t>(5 + k), "zxcvb"[k % 5]));
    lead.push_back(std::string(static_cast<size_t>(7 + k), "qwert"[k % 5]));
    acc.push_back(std::string(static_cast<size_t>(3 + k), "e t"[k % 3]));
  }
  Rules({{drums, chords, bass, lead, acc}});
  VXLM_Stretch = {2, 0, 1, 2, -1};
  const auto record = [&](int seed) {
    std::vector<std::string> trace;
    VXLM_MuteAhead.fill(0);
    VXLM_PatternTwo = {0, 0, 1, 2, 2, 1, 1, 2, 0, 0};
    Begin(seed);
    for (int step = 0; step < 12; ++step) {
      std::string entry = VXLM_Chord + "|" + VXLM_DrumloopA + "|" + VXLM_DrumloopB + "|" +
                          VXLM_BassBeat + "|" + VXLM_MelodyBeat + "|" + VXLM_MelodyBeatB + "|";
      for (size_t v = 0; v < 5; ++v) entry += std::to_string(VXLM_Mute[v]);
      for (size_t t = 1; t < 4; ++t) {
        entry += std::to_string(VXLM_PatternUse[t]) + std::to_string(VXLM_TakeawayUse[t]);
      }
      for (size_t i = 0; i < 350; ++i) entry += std::to_string(VXLM_Pattern[i]) + ",";
      trace.push_back(entry);
      VXLM_NextPattern();
    }
    return trace;
  };
  const auto first = record(77);
  plat::SeedRnd(12345);  // whatever the rest of the program drew meanwhile
  EXPECT_EQ(record(77), first);
  EXPECT_NE(record(78), first);
}

}  // namespace
}  // namespace cv::test
