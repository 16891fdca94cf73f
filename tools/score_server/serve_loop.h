// Serving connections on a listening socket from one thread: many clients at once, each with
// its own deadlines, so a silent or slow client never holds up the others. Every request is read
// whole (up to the empty line ending its head, bounded in size), answered, and the connection is
// closed only after the client's own close has been read, so no reply is cut by a reset (a client
// too slow to send its head gets its 408 and the close at once). Work
// that costs real CPU (a password hash) goes to a WorkerPool; the loop serves everyone else
// meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "listener.h"
#include "server_log.h"
#include "worker_pool.h"

namespace ku_score_server {

struct ServeLimits {
  // A head longer than this is refused; the game's longest upload is well under 2 KiB.
  size_t max_head_bytes = 8192;
  // How long a client may take to send its head (the game sends it in one write), and to take
  // the reply.
  int head_ms = 2000;
  int send_ms = 5000;
  // How long, and how much, is read after the reply while waiting for the client's close.
  int drain_ms = 2000;
  size_t max_drain_bytes = 64 * 1024;
  // Connections served at once. When all are taken, the oldest of those still sending their
  // head are closed to make room (but never one accepted in the same turn as the newcomer, which
  // had no time to send anything: the newcomer is refused with 503 instead); only when none is
  // left do newcomers wait in the listen queue.
  size_t max_connections = 16384;
  // Connections of one address served at once; more are refused (429), so that one address
  // cannot take the slots everyone else needs. 0: no limit.
  size_t max_per_address = 16;
  // The same for the networks an address belongs to, as addresses come in whole networks (on
  // IPv6 each connection can have an address of its own): an IPv4 /24, which may be a carrier's
  // NAT of many players; an IPv6 /64, one home's or one phone's; an IPv6 /48, one end site such
  // as a campus. 0: no limit.
  size_t max_per_v4_network = 256;
  size_t max_per_v6_network = 64;
  size_t max_per_v6_site = 256;
  // How long a job may wait in a worker's queue, from the moment its request reached this
  // machine (the kernel's stamp, however late the loop read it): the game gives up 5 s after
  // sending its request, and the reply of a job begun later would come too late for its client.
  // One that waits longer is dropped unrun and its client answered 503, as by a full queue
  // (after kRefusalPauseMs).
  int queue_ms = 4000;
  // By when, from the same moment, a request's reply must be made for the game to read it (it
  // gives up 5 s after sending, and the reply still has to reach it): a job that the time its
  // lane's jobs took lately says cannot end by then is not started, and its client is answered
  // 503 at once, as by a full queue; a job still running then runs on, but its client is
  // answered 503 then; and no refusal's pause lasts past it.
  int answer_ms = 4750;
  // After the stop: how long the requests already read or being read are given to be answered.
  int finish_ms = 10000;
  // Proxies (numeric IPv4 or IPv6, in any of the ways of writing one) whose connections count as
  // the client named last in their X-Forwarded-For header, the one the proxy itself appended;
  // from anyone else the header is ignored, as a client can write anything there.
  std::vector<std::string> trusted_proxies;
};

// What to do with one request: a reply now, or a job that makes it on a worker. A refusal of a
// client over a limit is sent only after a pause (kRefusalPauseMs), so that clients retrying at
// once cannot keep the loop busy with refusals.
struct Routed {
  std::string reply;
  WorkerPool::Job job;
  bool refusal = false;
  // For a job: how its client stands and its lane (see WorkerPool::Ticket); the loop fills in
  // the address.
  WorkerPool::Ticket ticket{};
};
inline constexpr int kRefusalPauseMs = 250;
// Routes one complete request head from the client at peer (a numeric address in the form of
// CanonicalAddress: the connection's own, or the one its trusted proxy names).
using Router = std::function<Routed(const std::string& head, const std::string& peer)>;
// Turns one complete request head into the whole reply, on the loop's own thread.
using Answerer = std::function<std::string(const std::string& head)>;

// Serves until stop turns true (checked at least every 100 ms). Then it accepts no more (the
// connections already queued are taken first, and the listener stops listening), answers every
// request it has or is still reading, for at most limits.finish_ms, and closes what is left.
// Jobs run on pool, or inline when pool is null; a job refused by a full queue, or dropped from
// it for another's, or still waiting limits.queue_ms after its request, is answered 503, as is
// one still running limits.answer_ms after it, and one whose client closes, resets or hangs up
// while it waits is cancelled. When accept runs out of descriptors the listener rests for a moment.
// Every line for the operator goes to log. False when it could not serve at all (the line says
// why).
bool Serve(const Listener& listener, const Router& route, WorkerPool* pool,
           const std::atomic<bool>& stop, const ServeLimits& limits = ServeLimits(),
           const LogSink& log = WriteLogLine);
bool Serve(const Listener& listener, const Answerer& answer, const std::atomic<bool>& stop,
           const ServeLimits& limits = ServeLimits());

}  // namespace ku_score_server
