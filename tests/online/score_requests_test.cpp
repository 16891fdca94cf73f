// The score server requests: credential cleaning and the length refusal, the request paths, the
// reply body scan, and a whole login against the stand-in server.
#include <gtest/gtest.h>

#include <string>

#include "engine/game_identity.h"
#include "engine/utilities.h"
#include "online/online_tab.h"
#include "online/credential_cleaning.h"
#include "online/score_requests.h"
#include "scores/score_file.h"
#include "scores/scrambler.h"
#include "stand_in_server.h"

namespace cv {
namespace {

using test::StandInServer;

class ScoreRequestsTest : public ::testing::Test {
 protected:
  void TearDown() override { RegName = RegPass = ""; }
  // Scrambles name and password under RegKey, joins the name to the result and scrambles again. It
  // reads the globals when called, so a changed RegPass needs a new message.
  static std::string LoginMessage() {
    return Scramble(RegName + "|" + Scramble(RegName + "|" + RegPass, RegKey), "");
  }
};

// The expected bodies fit a scan where two LFs in a row switch copying on or off and the character
// after a switch is taken as it is. In the fourth case B falls in an off stretch, which leaves
// "AE". With five LFs, two switch on, the third is copied, the last two switch off and X is
// dropped.
TEST_F(ScoreRequestsTest, ReplyBodyScan) {
  struct Case {
    std::string reply, body;
  } cases[] = {
      {"HTTP/1.0 200 OK\nA: b\n\nl1\nl2", "l1\nl2"},
      {"H\n\n", ""},
      {"H\nno empty line", ""},
      {"H\n\nA\n\nB\n\nE", "AE"},
      {"H\n\n\nX", "\nX"},
      {"H\n\n\n\nX", "\n\nX"},
      {"H\n\n\n\n\nX", "\n"},
      {"H\n\nbody\n", "body\n"},  // the late-close form keeps its LF; SplitText drops it later
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplyBody(c.reply), c.body) << c.reply;
}

TEST_F(ScoreRequestsTest, CleaningReplacesTheSeventeenAndKeepsLengths) {
  EXPECT_EQ(CleanCredential("*\"'-+&?{}[]~#\\/:;"), std::string(17, '_'));
  EXPECT_EQ(CleanCredential("&?ab"), "__ab");
  EXPECT_EQ(CleanCredential("Ab 9_|.,!@$%^()=<>"), "Ab 9_|.,!@$%^()=<>");
}

TEST_F(ScoreRequestsTest, SplitFieldsMatchesSplitText) {
  for (const std::string text : {"a|b|c", "  a|b| ", "abc", "", "|", "a||b|", "\na|b\n"}) {
    const auto fields = SplitFields(text, '|');
    // Running to 6 goes past the last field of every text, so missing fields must agree as well.
    for (int n = 1; n <= 6; ++n) {
      EXPECT_EQ(FieldOf(fields, n), SplitText(text, "|", n, 0)) << "'" << text << "' " << n;
    }
  }
}

TEST_F(ScoreRequestsTest, ShortCredentialsAreRefusedWithoutAConnection) {
  StandInServer stand_in;
  ASSERT_TRUE(stand_in.listening());
  stand_in.Start();
  struct Case {
    // One credential of three characters is enough for a refusal, whichever of the two it is.
    std::string name, pass;
  } cases[] = {{"abc", "longpass"}, {"name", "pas"}, {"", ""}, {"a/b", "x"}};
  for (const Case& c : cases) {
    RegName = c.name;
    RegPass = c.pass;
    EXPECT_EQ(ServerSend2("AB"), kWrongPassword) << c.name;
    EXPECT_EQ(ServerSend("AB"), kWrongPassword) << c.name;
  }
  EXPECT_EQ(RegName, "a_b");  // cleaned in place, also when refused
  // The download has no refusal.
  RegName = "ab";
  ServerGet("0");
  stand_in.Stop();
  // Eight refused sends and one download leave a single path, which shows that no refused send
  // reached the server.
  ASSERT_EQ(stand_in.server().paths().size(), 1u);
  EXPECT_EQ(stand_in.server().paths()[0],
            "//mervane/tables/" + std::to_string(GameWeek) + "/0.txt");
}

TEST_F(ScoreRequestsTest, PathsCarryTheGameNumberAndTheArgument) {
  StandInServer stand_in;
  stand_in.Start();
  RegName = "n&?e";  // cleaned to n__e: four characters, so the requests go out
  RegPass = "word";
  ServerSend2("0A1B");
  ServerSend("FF");
  ServerGet("-12");
  // Anything but hexadecimal (or a decimal id) stays out of the request line.
  EXPECT_EQ(ServerSend2("0A B\r\nX"), "");
  EXPECT_EQ(ServerGet("1/../2"), "");
  stand_in.Stop();
  const std::string week = std::to_string(GameWeek);
  // Five calls leave three paths, so the two rejected arguments sent nothing.
  EXPECT_EQ(stand_in.server().paths(),
            (std::vector<std::string>{"//mervane/login.php?week=" + week + "&input=0A1B",
                                      "//mervane/scores.php?Week=" + week + "&Input=FF",
                                      "//mervane/tables/" + week + "/-12.txt"}));
  EXPECT_EQ(RegName, "n__e");
}

TEST_F(ScoreRequestsTest, UnreachableServerGivesEmptyReplies) {
  const ScoreServerAddress saved = ScoreServer;
  int free_port = 0;
  {
    plat::TcpSocket probe;
    // Port 0 lets the system pick a free port. The probe's life ends with the block, before the
    // requests use the number.
    ASSERT_TRUE(probe.ListenLoopback(0));
    free_port = probe.LocalPort();
  }
  ScoreServer = {"127.0.0.1", free_port};
  // Four characters each, so the length refusal does not answer in place of the failed connection.
  RegName = "name";
  RegPass = "word";
  EXPECT_EQ(ServerSend2("AB"), "");
  EXPECT_EQ(ServerSend("AB"), "");
  EXPECT_EQ(ServerGet("0"), "");
  ScoreServer = saved;
}

TEST_F(ScoreRequestsTest, RegistersThenLogsInAgainstTheStandIn) {
  StandInServer stand_in;
  stand_in.server().SetMessageOfTheDay("Line one\nLine two");
  stand_in.Start();
  RegName = "Kestrel";
  RegPass = "secret";
  // The order matters: the first login creates the account that the next two are checked against.
  const std::string first = ServerSend2(LoginMessage());
  const std::string again = ServerSend2(LoginMessage());
  RegPass = "guess";
  const std::string wrong = ServerSend2(LoginMessage());
  stand_in.Stop();
  EXPECT_EQ(first, "Welcome!|Line one\nLine two");
  EXPECT_EQ(again, "Password Correct|Line one\nLine two");
  EXPECT_TRUE(LoginAccepted(first));
  EXPECT_TRUE(LoginAccepted(again));
  EXPECT_FALSE(LoginAccepted(wrong));
  // The password never stands in a request line in the clear.
  for (const std::string& path : stand_in.server().paths()) {
    EXPECT_EQ(path.find("secret"), std::string::npos);
    EXPECT_EQ(path.find("Kestrel"), std::string::npos);
  }
}

}  // namespace
}  // namespace cv
