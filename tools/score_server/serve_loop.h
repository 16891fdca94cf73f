// Serving connections on a listening socket from one thread: many clients at once, each with
// its own deadlines, so a silent or slow client never holds up the others. Every request is read
// whole (up to the empty line ending its head, bounded in size), answered, and the connection is
// closed only after the client's own close has been read, so no reply is cut by a reset.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "listener.h"

namespace ku_score_server {

struct ServeLimits {
  // A head longer than this is refused; the game's longest upload is well under 2 KiB.
  size_t max_head_bytes = 8192;
  // How long a client may take to send its head, and to take the reply.
  int head_ms = 5000;
  int send_ms = 5000;
  // How long, and how much, is read after the reply while waiting for the client's close.
  int drain_ms = 2000;
  size_t max_drain_bytes = 64 * 1024;
  // Connections served at once; more wait in the listen queue.
  size_t max_connections = 64;
};

// Turns one complete request head into the whole reply.
using Answerer = std::function<std::string(const std::string& head)>;

// Serves until stop turns true (checked at least every 100 ms), then closes every connection.
void Serve(const Listener& listener, const Answerer& answer, const std::atomic<bool>& stop,
           const ServeLimits& limits = ServeLimits());

}  // namespace ku_score_server
