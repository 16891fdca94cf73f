// A score server for tests that route requests in this process: its database opened, the
// cheapest hash, no paces and no log lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "score_server.h"

namespace ku_score_server::test {

inline void OpenQuietServer(ScoreServer* server, const std::string& db = ":memory:") {
  std::string error;
  ASSERT_TRUE(server->Open(db, &error)) << error;
  server->SetHashCost(1);
  server->SetLimits(NoClientLimits());
  server->SetLog([](const std::string&) {});
}

}  // namespace ku_score_server::test
