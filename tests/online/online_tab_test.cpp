// The online tab in real frames: the head and logged-in view, the help text and failed-login
// line, the two login fields with focus, typing and masking, the focus keys, the "Login" button
// and the message of the day.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/startup.h"
#include "frontend/front_end_state.h"
#include "online/online_state.h"
#include "options/options_overlay.h"
#include "online/online_refresh.h"
#include "online/online_tab.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "loopback_server.h"
#include "online_loop_state.h"
#include "stand_in_server.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::ResetOnlineLoop;

using test::FindText;
using test::GameFolder;
using test::Harness;
using test::ScriptedServer;
using test::StandInServer;
using test::TextsIn;

class OnlineTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOnlineLoop();
    StartUp();
    plat::EnableDrawLog(true);
    harness_.OnFrame([this](long) { log_ = plat::FrameDrawLog(); });
    intextedit = 0;
    motds = 0;
    MOTD.fill("");
    RegName = RegPass = "";
    plat::FlushKeys();
    // Nothing here may reach past the loopback: a stray request meets a closed local port.
    saved_server_ = ScoreServer;
    ScoreServer = {"127.0.0.1", 9};
  }
  void TearDown() override {
    ScoreServer = saved_server_;
    plat::InjectMouseButton(1, false);
    plat::EnableDrawLog(false);
    intextedit = 0;
    RegName = RegPass = "";
  }
  // One frame: the mouse at (x, y) as the frame service took it, the steps, then the frame
  // service, which presents; log_ then holds what the steps drew.
  void Frame(const std::function<void()>& steps, int x = 0, int y = 0) {
    mx = x;
    my = y;
    steps();
    fps(60, 1, 0);
  }
  void Section(int x = 0, int y = 0) {
    Frame([&] { OnlineTabSection(); }, x, y);
  }
  static void Hit(int vk) {
    plat::InjectKey(vk, true);
    plat::InjectKey(vk, false);
  }
  const plat::DrawRecord* Drawn(const std::string& text) const { return FindText(log_, text); }

  Harness harness_;
  GameFolder folder_;
  std::vector<plat::DrawRecord> log_;
  ScoreServerAddress saved_server_;
};

TEST_F(OnlineTabTest, HeadOnlyOnTheOnlineTab) {
  AimGradR = AimGradG = AimGradB = 0.5f;
  FrontTab = 0;
  Section();
  EXPECT_EQ(Drawn("Online"), nullptr);
  EXPECT_EQ(AimGradG, 0.5f);
  FrontTab = 1;
  Section();
  const auto* title = Drawn("Online");
  ASSERT_NE(title, nullptr);
  EXPECT_FLOAT_EQ(title->x + title->w / 2, 900 + 167 + 0.5f * (static_cast<int>(title->w) % 2));
  EXPECT_EQ(title->y, 50);
  EXPECT_EQ(AimGradR, 0.0f);
  EXPECT_EQ(AimGradG, 1.0f);
  EXPECT_EQ(AimGradB, 0.2f);
  EXPECT_EQ(Drawn("Refresh Scores"), nullptr);
}

TEST_F(OnlineTabTest, LoggedInViewButtonAndMessageOfTheDay) {
  LoggedIn = 1;
  motds = 3;
  MOTD[1] = "first";
  MOTD[3] = "third";
  Section(901, 121);
  const auto* button = Drawn("Refresh Scores");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->g, 255);
  EXPECT_EQ(button->r, 0);  // cyan while hovered
  EXPECT_EQ(Drawn("first")->y, 170);
  EXPECT_EQ(Drawn("third")->y, 210);
  EXPECT_EQ(TextsIn(log_).size(), 4u);  // title, button, two lines; the empty line takes a row
  EXPECT_EQ(Drawn("If you're new.."), nullptr);
  EXPECT_EQ(RefreshState, 0);  // hovered, not pressed

  struct Case {
    int x, y, state_before, state_after;
  } cases[] = {{901, 121, 0, 1}, {900, 121, 0, 0}, {901, 120, 0, 0}, {1234, 169, 0, 1},
               {1235, 121, 0, 0}, {901, 170, 0, 0}, {950, 140, 2, 2}, {950, 140, 3, 3}};
  plat::InjectMouseButton(1, true);
  for (const Case& c : cases) {
    RefreshState = c.state_before;
    Frame([&] { OnlineTabHead(); }, c.x, c.y);
    EXPECT_EQ(RefreshState, c.state_after == 0 ? c.state_before : c.state_after)
        << c.x << "," << c.y;
  }
  // More lines than are ever stored: only slots 1 to 19 are read.
  plat::InjectMouseButton(1, false);
  motds = 25;
  for (int n = 1; n < 20; ++n) MOTD[static_cast<size_t>(n)] = "L" + std::to_string(n);
  Section();
  EXPECT_EQ(Drawn("L19")->y, 530);
  EXPECT_EQ(TextsIn(log_).size(), 21u);
}

TEST_F(OnlineTabTest, HelpTextAndFailedLoginLine) {
  Section();
  const int h = VScrh;
  struct Row {
    const char* text;
    int x, y, r, g, b;
  } rows[] = {{"If you're new..", 910, h - 542, 255, 255, 255},
              {"Use a new name,", 930, h - 512, 255, 255, 255},
              {"and you'll be registered.", 930, h - 482, 255, 255, 255},
              {"If you're returning..", 910, h - 422, 255, 255, 180},
              {"Simply log back in.", 930, h - 392, 255, 255, 180},
              {"Use a password that's", 910, h - 332, 180, 255, 255},
              {"easy to remember!!", 930, h - 302, 180, 255, 255}};
  for (const Row& r : rows) {
    const auto* d = Drawn(r.text);
    ASSERT_NE(d, nullptr) << r.text;
    EXPECT_EQ(d->x, r.x) << r.text;
    EXPECT_EQ(d->y, r.y) << r.text;
    EXPECT_EQ(d->b, r.b) << r.text;
  }
  EXPECT_EQ(Drawn("WRONG PASSWORD"), nullptr);

  LoginFailed = 1;
  struct Case {
    std::string name, pass, line;
  } cases[] = {{"", "", "USERNAME TOO SHORT"},      {"abc", "longer", "USERNAME TOO SHORT"},
               {"abcd", "abc", "PASSWORD TOO SHORT"}, {"abcd", "abcd", "WRONG PASSWORD"}};
  for (const Case& c : cases) {
    RegName = c.name;
    RegPass = c.pass;
    Section();
    const auto* d = Drawn(c.line);
    ASSERT_NE(d, nullptr) << c.line;
    EXPECT_EQ(d->x, 910);
    EXPECT_EQ(d->y, h - 242);
    EXPECT_EQ(d->r, 255);
    EXPECT_EQ(d->g, 0);
  }
}

TEST_F(OnlineTabTest, FieldsTakeFocusTypingAndMaskThePassword) {
  const int h = VScrh;
  const int name_x = 921, name_y = h - 119, pass_y = h - 59;
  // Typed with no focus: dropped by the press that focuses a field.
  plat::InjectChar('z');
  plat::InjectMouseButton(1, true);
  Section(name_x, name_y);
  EXPECT_EQ(intextedit, 1);
  plat::InjectMouseButton(1, false);
  for (const int c : {'a', 'b', '|', 'c', 'd'}) {
    plat::InjectChar(c);
    Section(500, 500);
  }
  EXPECT_EQ(RegName, "abcd");  // "|" would break the stored credential token
  // Tab moves to the password field, and does not reach the frame service.
  Hit(9);
  Section(500, 500);
  EXPECT_EQ(intextedit, 2);
  EXPECT_EQ(OptionScreen, 0);
  for (const int c : {'p', 'w'}) {
    plat::InjectChar(c);
    Section(500, 500);
  }
  Section(500, 500);
  EXPECT_EQ(RegPass, "pw");
  // The password shows only as one "*" a character.
  bool masked = false;
  for (const auto& t : TextsIn(log_)) {
    EXPECT_EQ(t.text.find("pw"), std::string::npos);
    if (t.text.rfind("**", 0) == 0 && t.y == h - 60) masked = true;
  }
  EXPECT_TRUE(masked);
  // Up goes back, Down forward, Enter drops the focus.
  Hit(38);
  Section(500, 500);
  EXPECT_EQ(intextedit, 1);
  Hit(40);
  Section(500, 500);
  EXPECT_EQ(intextedit, 2);
  Hit(13);
  Section(500, 500);
  EXPECT_EQ(intextedit, 0);
  // A press on the border is outside; a press inside the password field focuses it.
  plat::InjectMouseButton(1, true);
  Section(920, pass_y);
  EXPECT_EQ(intextedit, 0);
  Section(921, pass_y);
  EXPECT_EQ(intextedit, 2);
  // A press anywhere else drops it.
  Section(100, 100);
  EXPECT_EQ(intextedit, 0);
  EXPECT_EQ(OptionScreen, 0);
}

TEST_F(OnlineTabTest, LoginButtonAgainstTheStandIn) {
  StandInServer stand_in;
  stand_in.server().SetMessageOfTheDay("Hello there\n  Second  \n\nnot read");
  stand_in.Start();
  const int h = VScrh;
  plat::InjectMouseButton(1, true);
  // On the rectangle's edge: no attempt.
  RegName = "Kes";
  RegPass = "secret";
  Section(950, h - 30);
  EXPECT_EQ(LoginFailed, 0);
  // Too short a name: refused without a connection.
  Section(951, h - 29);
  EXPECT_EQ(LoginFailed, 1);
  EXPECT_EQ(OnlineReply, "WRONG PASSWORD");
  EXPECT_EQ(LoggedIn, 0);
  RegName = "Kestrel";
  plat::InjectMouseButton(1, false);
  Section(951, h - 29);
  plat::InjectMouseButton(1, true);
  Section(951, h - 29);
  EXPECT_EQ(LoggedIn, 1) << OnlineReply;
  EXPECT_EQ(LoginFailed, 0);
  EXPECT_EQ(RefreshState, 1);
  EXPECT_EQ(motds, 2);
  EXPECT_EQ(MOTD[1], "Hello there");
  EXPECT_EQ(MOTD[2], "Second");
  stand_in.Stop();
  EXPECT_EQ(stand_in.server().paths().size(), 1u);
}

TEST_F(OnlineTabTest, HoldingLoginMakesOneAttemptPerPress) {
  std::vector<ScriptedServer::Script> replies;
  for (const char* answer : {"No1", "No2"}) {
    replies.push_back({std::string("HTTP/1.0 200 OK\r\n\r\n") + answer});
  }
  ScriptedServer server(replies);
  ScoreServer = {"127.0.0.1", server.port()};
  RegName = "Kestrel";
  RegPass = "secret";
  const int bx = 951, by = VScrh - 29;
  // A press that begins beside the button and is dragged onto it makes one attempt, however
  // long it is then held.
  plat::InjectMouseButton(1, true);
  Section(500, 500);
  for (int frame = 0; frame < 3; ++frame) Section(bx, by);
  EXPECT_EQ(OnlineReply, "No1");
  EXPECT_EQ(LoginFailed, 1);
  // A new press after a release makes the next one.
  plat::InjectMouseButton(1, false);
  Section(bx, by);
  EXPECT_EQ(OnlineReply, "No1");
  plat::InjectMouseButton(1, true);
  Section(bx, by);
  Section(bx, by);
  EXPECT_EQ(OnlineReply, "No2");
  server.Join();
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(OnlineTabTest, ACharacterTypedInThePressFrameIsStoredAsRegistered) {
  StandInServer stand_in;
  stand_in.Start();
  RegName = "Kestrel";
  RegPass = "secret";
  intextedit = 2;
  // In one frame the password field takes a "-" and the press on "Login" drops its focus and
  // logs in: the server must register the cleaned password that the score file will keep.
  plat::InjectChar('-');
  plat::InjectMouseButton(1, true);
  Section(951, VScrh - 29);
  EXPECT_EQ(intextedit, 0);
  EXPECT_EQ(RegPass, "secret_");
  EXPECT_EQ(OnlineReply.rfind("Welcome!", 0), 0u) << OnlineReply;
  // The stored pair logs in again.
  ResetOnlineLoop();
  LoginAttempt();
  stand_in.Stop();
  EXPECT_EQ(LoggedIn, 1) << OnlineReply;
  EXPECT_EQ(OnlineReply.rfind("Password Correct", 0), 0u) << OnlineReply;
}

TEST_F(OnlineTabTest, MessageOfTheDayRules) {
  struct Case {
    std::string answer;
    std::vector<std::string> lines;
  } cases[] = {
      {"Password Correct", {"Password Correct", "Password Correct"}},
      {"Welcome!|one\ntwo", {"one", "two"}},
      {"Welcome!|a\n-+-\nb", {"a"}},
      {"Welcome!|a\n   \nb", {"a", "", "b"}},
      {"Password Correct|", {}},
      {"Welcome!|x|ignored", {"x", "x"}},
  };
  for (const Case& c : cases) {
    MOTD.fill("old");
    ReadMessageOfTheDay(c.answer);
    ASSERT_EQ(motds, static_cast<int>(c.lines.size())) << c.answer;
    for (size_t n = 0; n < c.lines.size(); ++n) EXPECT_EQ(MOTD[n + 1], c.lines[n]) << c.answer;
    EXPECT_EQ(MOTD[0], "old");
  }
  std::string many = "Welcome!|";
  for (int n = 1; n <= 25; ++n) many += "line" + std::to_string(n) + "\n";
  ReadMessageOfTheDay(many);
  EXPECT_EQ(motds, 19);
  EXPECT_EQ(MOTD[19], "line19");

  for (const std::string a : {"password correct|x", " Welcome!", "Welcome", ""}) {
    EXPECT_FALSE(LoginAccepted(a)) << a;
  }
  EXPECT_TRUE(LoginAccepted("Welcome!more"));
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

// The sections run on the front end's own loop variables.
TEST(OnlineSectionsTest, RunOnTheFrontEndsVariables) {
  FrontTab = 0;
  LoggedIn = 0;
  RefreshState = 1;
  RefreshUploads = 0;
  AltScores.clear();
  auto shown = std::make_shared<Scores>();
  shown->GameMode = -1;
  auto other = std::make_shared<Scores>();
  other->GameMode = -2;
  AltScores = {shown, other};
  OnlineTabSection();  // off the online tab: nothing
  OnlineTableViewStep();  // not logged in: nothing
  EXPECT_EQ(RefreshState, 1);
  OnlinePurgeStep();
  EXPECT_EQ(RefreshState, 2);
  EXPECT_EQ(AltScores, (ScoreList{other}));
  AltScores.clear();
  RefreshState = 0;
}

}  // namespace
}  // namespace cv
