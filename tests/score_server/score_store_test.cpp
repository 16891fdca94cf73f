// The SQLite store: one best record per player and table, the table order, and everything kept
// in the file across a reopen.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "database_files.h"
#include "score_store.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::ModeOf;

BestRecord Record(int64_t score, const std::string& tag) {
  return {score, std::to_string(score) + "|" + tag + "|0|0|0|0|0|0", tag};
}

std::vector<std::string> Tags(const std::vector<BestRecord>& records) {
  std::vector<std::string> tags;
  for (const BestRecord& r : records) tags.push_back(r.values_line);
  return tags;
}

// The id each account was made with.
int64_t Made(ScoreStore& store, const std::string& name, int64_t created = 0) {
  int64_t id = 0;
  EXPECT_EQ(store.AddAccount(name, "$y$hash", created, &id), StoreResult::Done) << name;
  return id;
}

TEST(ScoreStoreTest, KeepsOneBestPerPlayerAndTable) {
  ScoreStore store;
  std::string error;
  ASSERT_TRUE(store.Open(":memory:", &error)) << error;
  const int64_t kestrel = Made(store, "Kestrel"), merlin = Made(store, "Merlin"),
                hobby = Made(store, "Hobby");
  EXPECT_EQ(store.AddAccount("Kestrel", "$y$other"), StoreResult::Unchanged);

  EXPECT_EQ(store.KeepBest(kestrel, 0, Record(500, "k500")), StoreResult::Done);
  EXPECT_EQ(store.KeepBest(kestrel, 0, Record(400, "k400")), StoreResult::Unchanged);
  EXPECT_EQ(store.KeepBest(kestrel, 0, Record(500, "k500b")), StoreResult::Unchanged);
  EXPECT_EQ(store.KeepBest(merlin, 0, Record(700, "m700")), StoreResult::Done);
  EXPECT_EQ(store.KeepBest(hobby, 0, Record(500, "h500")), StoreResult::Done);
  EXPECT_EQ(store.KeepBest(kestrel, 1100, Record(90, "k90")), StoreResult::Done);
  // No account, no record: told apart from a best that stays higher.
  EXPECT_EQ(store.KeepBest(hobby + 1, 0, Record(999, "x")), StoreResult::NoAccount);
  // Highest first; of two equal scores the one that arrived first stands higher.
  EXPECT_EQ(Tags(store.Table(0, 30)), (std::vector<std::string>{"m700", "k500", "h500"}));
  EXPECT_EQ(Tags(store.Table(1100, 30)), (std::vector<std::string>{"k90"}));
  EXPECT_TRUE(store.Table(5, 30).empty());
  EXPECT_EQ(store.KeepBest(merlin, -98, Record(3, "m3")), StoreResult::Done);
  bool failed = true;
  EXPECT_EQ(store.TableIds(&failed), (std::vector<int>{-98, 0, 1100}));
  EXPECT_FALSE(failed);

  // A better score replaces the player's record and takes its place by score.
  EXPECT_EQ(store.KeepBest(hobby, 0, Record(800, "h800")), StoreResult::Done);
  EXPECT_EQ(Tags(store.Table(0, 30)), (std::vector<std::string>{"h800", "m700", "k500"}));
  EXPECT_EQ(Tags(store.Table(0, 2)), (std::vector<std::string>{"h800", "m700"}));
}

// Forgetting: only accounts made before the time, with no record and no check passed after the
// one that made them, at most as many as asked, oldest first, with their networks named so that
// the server forgets them too. A record keeps an account even when its passes were never kept.
TEST(ScoreStoreTest, ForgetsOnlyAccountsNobodyUsed) {
  ScoreStore store;
  std::string error;
  ASSERT_TRUE(store.Open(":memory:", &error)) << error;
  std::map<std::string, int64_t> ids;
  for (const char* name : {"Older", "Unused", "Scored", "Passed"}) {
    ids[name] = Made(store, name, name[0] == 'O' ? 5 : 10);
    // The network it was made from: no use yet.
    ASSERT_EQ(store.KeepNetwork(ids[name], std::string("net-") + name, 8, nullptr, false),
              StoreResult::Done);
  }
  const int64_t young = Made(store, "Young", 200);
  Made(store, "Seeded");
  EXPECT_EQ(store.CountUnused(), 5);
  ASSERT_EQ(store.KeepBest(ids["Scored"], 0, Record(70, "s70")), StoreResult::Done);
  ASSERT_EQ(store.KeepNetwork(ids["Passed"], "net-Passed-2", 8, nullptr), StoreResult::Done);
  EXPECT_EQ(store.CountUnused(), 3);

  // The chosen ones are named before they go; what went is told whole.
  std::vector<int64_t> told;
  const auto tell = [&told](const std::vector<int64_t>& accounts) { told = accounts; };
  Forgotten gone;
  EXPECT_EQ(store.ForgetUnused(100, 1, tell, &gone), 1);
  EXPECT_EQ(told, (std::vector<int64_t>{ids["Older"]}));
  EXPECT_EQ(gone.accounts, told);
  EXPECT_EQ(gone.names, (std::vector<std::string>{"Older"}));
  EXPECT_EQ(gone.networks, (std::vector<std::string>{"net-Older"}));
  gone = Forgotten();
  EXPECT_EQ(store.ForgetUnused(100, 8, tell, &gone), 1);
  EXPECT_EQ(gone.networks, (std::vector<std::string>{"net-Unused"}));
  EXPECT_EQ(store.ForgetUnused(100, 8, tell, &gone), 0);
  std::string hash;
  for (const char* kept : {"Scored", "Passed", "Young", "Seeded"}) {
    EXPECT_TRUE(store.FindAccount(kept, &hash)) << kept;
  }
  EXPECT_FALSE(store.FindAccount("Unused", &hash));
  bool failed = true;
  EXPECT_EQ(store.KnownNetworks(&failed).size(), 3u);
  // A forgotten account's id is never given again: a cache holding it cannot answer for the
  // next account, even when the latest one went.
  EXPECT_EQ(store.ForgetUnused(1000, 8, nullptr, nullptr), 1);
  EXPECT_FALSE(store.FindAccount("Young", &hash));
  EXPECT_GT(Made(store, "Young", 300), young);
}

// A player's networks: kept once each, the least recently passed dropped beyond the bound and
// named so that the server forgets it too, none for a name without an account.
TEST(ScoreStoreTest, KeepsEachPlayersLatestNetworks) {
  ScoreStore store;
  std::string error;
  ASSERT_TRUE(store.Open(":memory:", &error)) << error;
  const int64_t kestrel = Made(store, "Kestrel"), merlin = Made(store, "Merlin");
  std::vector<std::string> dropped;
  // Bytes of every value, a zero among them: keyed hashes are binary.
  const std::string a("a\0\xff", 3), b = "b", c = "c";
  EXPECT_EQ(store.KeepNetwork(kestrel, a, 2, &dropped), StoreResult::Done);
  EXPECT_EQ(store.KeepNetwork(kestrel, b, 2, &dropped), StoreResult::Done);
  EXPECT_EQ(store.KeepNetwork(merlin, c, 2, &dropped), StoreResult::Done);
  EXPECT_TRUE(dropped.empty());
  // Passing from a again makes b the least recent.
  EXPECT_EQ(store.KeepNetwork(kestrel, a, 2, &dropped), StoreResult::Done);
  EXPECT_EQ(store.KeepNetwork(kestrel, c, 2, &dropped), StoreResult::Done);
  EXPECT_EQ(dropped, (std::vector<std::string>{b}));
  EXPECT_EQ(store.KeepNetwork(merlin + 1, a, 2, &dropped), StoreResult::NoAccount);
  bool failed = true;
  std::vector<std::string> known = store.KnownNetworks(&failed);
  EXPECT_FALSE(failed);
  std::sort(known.begin(), known.end());
  EXPECT_EQ(known, (std::vector<std::string>{a, c, c}));
}

TEST(ScoreStoreTest, AReopenedFileKeepsAccountsAndBestsAndQuotesStayData) {
  const test::TempFolder folder;
  const std::string path = folder.path() + "/scores.db";
  const std::string odd = "Rob'); DROP TABLE accounts;--";
  {
    ScoreStore store;
    std::string error;
    ASSERT_TRUE(store.Open(path, &error)) << error;
    ASSERT_EQ(store.KeepBest(Made(store, odd), 7, Record(321, "it's \"quoted\"")),
              StoreResult::Done);
  }
  ScoreStore store;
  std::string error;
  ASSERT_TRUE(store.Open(path, &error)) << error;
  std::string hash;
  ASSERT_TRUE(store.FindAccount(odd, &hash));
  EXPECT_EQ(hash, "$y$hash");
  EXPECT_FALSE(store.FindAccount("Rob", &hash));
  ASSERT_EQ(store.Table(7, 30).size(), 1u);
  EXPECT_EQ(store.Table(7, 30)[0].values_line, "it's \"quoted\"");
  EXPECT_EQ(store.Table(7, 30)[0].score, 321);
  // The arrival order goes on from the records already in the file: an equal score arriving now
  // stands below the one stored before the reopen.
  ASSERT_EQ(store.KeepBest(Made(store, "Later"), 7, Record(321, "later")), StoreResult::Done);
  EXPECT_EQ(Tags(store.Table(7, 30)), (std::vector<std::string>{"it's \"quoted\"", "later"}));
}

// The file holds password hashes: only its owner may read it, and its journals alike.
TEST(ScoreStoreTest, TheDatabaseAndItsJournalsAreTheOwnersAlone) {
  const test::TempFolder folder;
  const std::string path = folder.path() + "/scores.db";
  ScoreStore store;
  std::string error;
  ASSERT_TRUE(store.Open(path, &error)) << error;
  ASSERT_EQ(store.AddAccount("Kestrel", "$y$hash"), StoreResult::Done);
  EXPECT_EQ(ModeOf(path), 0600);
  // The store keeps its write-ahead log and its index beside the file while it is open.
  EXPECT_EQ(ModeOf(path + "-wal"), 0600);
  EXPECT_EQ(ModeOf(path + "-shm"), 0600);
  // A database that others could read already, and its journal, are made the owner's alone,
  // and the note says so; one that is the owner's alone already gets no note.
  store.Close();
  const std::string shared = folder.path() + "/shared.db";
  for (const std::string& file : {shared, shared + "-journal"}) {
    std::fclose(std::fopen(file.c_str(), "wb"));
    std::filesystem::permissions(file, std::filesystem::perms(0644));
  }
  std::string note;
  ASSERT_TRUE(store.Open(shared, &error, &note)) << error;
  EXPECT_EQ(ModeOf(shared), 0600);
  // SQLite removes an empty journal as it opens; the note tells of it all the same.
  for (const std::string& file : {shared, shared + "-journal"}) {
    EXPECT_NE(note.find(file + " was open to others (mode 0644): made readable by its owner only"),
              std::string::npos)
        << note;
  }
  store.Close();
  ASSERT_TRUE(store.Open(shared, &error, &note)) << error;
  EXPECT_EQ(note, "");
}

TEST(ScoreStoreTest, AFileThatIsNoDatabaseIsRefused) {
  const test::TempFolder folder;
  const std::string path = folder.path() + "/not.db";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("this is not an SQLite database, just some text that fills a page or so.\n", f);
  std::fclose(f);
  ScoreStore store;
  std::string error;
  EXPECT_FALSE(store.Open(path, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(store.is_open());
  EXPECT_FALSE(store.Open(folder.path() + "/missing/dir/x.db", &error));
}

}  // namespace
}  // namespace ku_score_server
