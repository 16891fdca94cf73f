// An operator's upgrade: databases as earlier builds of the server left them (their dumps, made
// by those builds after three registrations, two uploads and a login) are taken by this one,
// every account, password and record kept, also at the start after.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "database_files.h"
#include "game_requests.h"
#include "loopback_client.h"
#include "quiet_server.h"
#include "score_server.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::GameRequest;
using test::LoginPath;
using test::StatusOf;

// Each build's name is also the name of its dump file, so covering another build takes a dump
// under that name and an entry in the test's list.
std::string DumpOf(const std::string& build) {
  return test::SourceFile("tests/score_server/earlier_databases/" + build + ".sql");
}

TEST(ScoreServerUpgradeTest, EarlierBuildsDatabasesKeepEveryAccountPasswordAndRecord) {
  for (const char* build : {"00af354", "5cdb159", "1b5b28b", "6a91909", "af1f6e2"}) {
    // A fresh folder for each build, so that no dump is loaded over the tables of the one before.
    const test::TempFolder folder;
    const std::string db = folder.path() + "/old.db";
    const std::string dump = DumpOf(build);
    // Running an empty text as SQL succeeds too, so without this check the server would start on
    // an empty database rather than an old one.
    ASSERT_NE(dump.find("CREATE TABLE accounts"), std::string::npos) << build;
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &file), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(file, dump.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << build;
    sqlite3_close(file);
    // The first start takes the old file, the second the file as the first left it; each server is
    // gone before the next opens it.
    for (int start = 0; start < 2; ++start) {
      ScoreServer server;
      test::OpenQuietServer(&server, db);
      const auto ask = [&server](const std::string& path) {
        return server.Answer(GameRequest(path), "10.3.0.1");
      };
      // Quiet has an account but no record, so only two players stand here, 900 above 700.
      EXPECT_EQ(BodyOf(ask(test::TablePath("0"))),
                "900|Merlin|0|1900|0|0|0|0\r\n90"
                "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0\r\n"
                "700|Kestrel|0|1700|0|0|0|0\r\n70"
                "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0\r\n")
          << build;
      const struct {
        const char* name;
        const char* password;
      } accounts[] = {{"Kestrel", "secret1"}, {"Merlin", "secret2"}, {"Quiet", "secret3"}};
      for (const auto& a : accounts) {
        // The wrong password goes first: a server that let anyone in would pass the next check
        // alone.
        EXPECT_EQ(StatusOf(ask(LoginPath(a.name, "wrong"))), 403) << build << " " << a.name;
        EXPECT_EQ(BodyOf(ask(LoginPath(a.name, a.password))).rfind("Password Correct|", 0), 0u)
            << build << " " << a.name;
      }
      // 600 is below Kestrel's kept 700, so the upload is taken but the table stays as it was, and
      // the second start can expect the same text.
      EXPECT_EQ(BodyOf(ask(test::UploadPath("Kestrel", "secret1",
                                            test::LocalRecord(600, "Kestrel")))),
                "Score received; your best stays higher")
          << build;
    }
  }
}

}  // namespace
}  // namespace ku_score_server
