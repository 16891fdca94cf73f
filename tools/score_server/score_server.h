// The score server's answers to the game's three requests (login or registration, table
// download, score upload), kept in a ScoreStore. Route turns one request head into the whole
// reply, or into a job that makes it on a worker (a login or an upload checks a password on a
// hashing worker, and an upload of credentials remembered lately needs only the database, whose
// lane it takes; every database access runs off the serve loop); serve_loop.h carries heads and
// replies over the network. Tables are served from replies kept in memory, so a download never
// waits on the database or behind hashes. The paces of ClientLimits keep one address from
// taking the hashing workers or filling the database, and the credentials verified lately are
// remembered (as keyed hashes), so a player who logged in once needs no further hash. The
// networks each player's checks passed from are kept in the store (as keyed hashes too, see
// client_network.h), so that a later check from one of them stands first, one check of a name
// from a network at a time, until a wrong password for the name from there (see
// returning_precedence.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "account_names.h"
#include "client_network.h"
#include "credential_cache.h"
#include "failure_room.h"
#include "password_hash.h"
#include "rate_limits.h"
#include "registration_limits.h"
#include "returning_precedence.h"
#include "score_store.h"
#include "serve_loop.h"
#include "server_log.h"
#include "upload_record.h"
#include "worker_pool.h"

namespace ku_score_server {

// Bounds on what a request may carry. Names and passwords shorter than the game's own minimum
// never come from the game; longer ones than these are refused with a message saying so.
inline constexpr size_t kMinCredentialLength = 4;
inline constexpr size_t kMaxNameLength = 32;
inline constexpr size_t kMaxPasswordLength = 64;
// An online table holds at most this many records, as the game reads at most that many.
inline constexpr int kMaxTableRecords = 30;

// Paces per client address, and for new accounts per network too; 0 in a count means no limit.
struct ClientLimits {
  // Password checks (logins, registrations and uploads) per address: this many per window,
  // refilled evenly over it.
  size_t checks = 10;
  std::chrono::milliseconds checks_window{10'000};
  // Failed logins or uploads for one name from one address: this many, then one attempt per
  // failure_every until a check succeeds. Only that address is slowed, so nobody can lock a
  // name for its owner.
  size_t failures = 5;
  std::chrono::milliseconds failure_every{30'000};
  // New accounts per address per window, so one place cannot fill the database.
  size_t registrations = 20;
  std::chrono::milliseconds registrations_window{3'600'000};
  // New accounts per network in the same window, an IPv4 /24 or an IPv6 /48 (SiteOf in
  // client_network.h): addresses come cheaply in whole networks, so one that rotates over them
  // stands as one address here as it does in the queues.
  size_t network_registrations = 20;
  // Accounts nobody used (no record stored, no check passed after the one that made them) that
  // the store keeps at most: making one past it forgets the oldest unused ones, a tenth of the
  // bound at once, whole (their remembered passwords, networks and names too). A flood of
  // registrations over many networks then churns unused accounts and never turns a new player
  // away; an account that was used is never forgotten. 0: no bound.
  size_t unused_accounts = 10'000;
  // How long an account that nobody used is kept at most, bound or not.
  std::chrono::seconds unused_accounts_kept{86'400};
};

// No paces at all: for tests that make many requests from one address.
inline ClientLimits NoClientLimits() {
  ClientLimits none;
  none.checks = none.failures = none.registrations = none.network_registrations = 0;
  return none;
}

class ScoreServer {
 public:
  using Clock = RecentFailures::Clock;
  // Addresses of a network (or an IPv6 site) whose checks failed within a minute, from which its
  // jobs stand behind.
  static constexpr size_t kFailingNetworkAddresses = 3;
  // How long a failed check marks its address, its network and its name.
  static constexpr std::chrono::seconds kFailingFor{60};

  ScoreServer();
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  // Opens the database at path (":memory:" for a private one) and reads the game's tables into
  // memory; false with *error set. Tables of other ids that an older server took stay in the
  // file, neither read nor served, and one line of the log says how many there are.
  bool Open(const std::string& path, std::string* error);
  // Set before Open: the tables served and taken (kGameTables unless a later game names more).
  // A download of any other id is answered as a table without records, and an upload to one
  // is refused.
  void SetTables(GameTables tables) { tables_ = std::move(tables); }
  void Close();

  // An account known from the start, for tests and for seeding a server.
  bool AddAccount(const std::string& name, const std::string& password);
  // A table's text served as it stands, in place of the records the uploads made.
  void SetTableText(int table, const std::string& text) { raw_tables_[table] = text; }
  void SetMessageOfTheDay(const std::string& lines) { motd_ = lines; }
  // The work factor of the password hashes made from now on (see password_hash.h).
  void SetHashCost(int cost) { hash_cost_ = cost; }
  // Set before serving: the limits are read from the hashing workers too.
  void SetLimits(const ClientLimits& limits);
  // The clock new accounts are stamped with and unused ones forgotten by; the system's by
  // default.
  void SetWallClock(std::function<std::chrono::system_clock::time_point()> clock) {
    wall_clock_ = std::move(clock);
  }
  // The clock the failure marks and the returning players' precedence are read from;
  // steady_clock by default. Set before serving.
  void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
  // Where the operator's lines go (refused writes, storage errors); WriteLogLine by default.
  // Lines never hold a password, a token or a query; names are written Quoted, and a run of
  // like refusals from one address is one line a minute with its count, and from all addresses
  // together a few lines a minute (see LogThrottle::WriteFrom).
  void SetLog(LogSink log) { log_ = std::move(log); }
  // How long like lines from one address are held back after one is written, and the span in
  // which a kind's lines from all addresses are capped (a minute): tests shorten it to read the
  // count the next line carries.
  void SetLogWindow(LogThrottle::Clock::duration window) { repeats_.SetWindow(window); }
  // Keeps every request target in paths(), for tests; off by default, so a long-running server
  // does not grow.
  void RecordPaths(bool on) { record_paths_ = on; }
  const std::vector<std::string>& paths() const { return paths_; }
  // Well-formed uploads of a logged-in player, whether or not they beat the stored best.
  int uploads() const { return uploads_; }

  // The reply to one complete request head from peer, or the job that makes it. The job may
  // run on any thread, and several at once; it must not outlive the server, as even a job never
  // run gives back what it reserved when it is destroyed.
  Routed Route(const std::string& head, const std::string& peer);
  // Whether checks from enough of the addresses of network (or of an IPv6 site, as
  // client_network.h writes both) failed in the last minute (see WorkerPool::Ticket and
  // WorkerPool::SetFailingNetworks).
  bool NetworkFailing(const std::string& network);
  // The whole reply, any job run on the calling thread.
  std::string Answer(const std::string& head, const std::string& peer = "127.0.0.1");

 private:
  struct Credentials {
    std::string name, password, rest;
  };
  // One password check on its way, from its route to the end of its job: who asks, with what,
  // and the failure reserved for it. It travels inside the job, so the reservation has one owner
  // whatever becomes of the job (see FailureRoom and CheckJob).
  struct Check {
    std::string peer;
    Credentials c;
    // The password is among those verified lately: no hash, so no failure reserved.
    bool remembered = false;
    // The account it was remembered for (see CredentialCache), or the one the job found.
    int64_t account = 0;
    // The name has no account, as the serve loop could tell: the room for a new account, taken
    // before the job (see AccountNames).
    RegistrationLimits::Room registration;
    // The name and this client's network, as KnownNetworks writes them.
    std::string network_key;
    // The name passed a check from this client's network before (see KnownNetworks), and this
    // check holds that network's precedence for the name.
    bool returning = false;
    ReturningPrecedence::Hold precedence;
    FailureRoom::Reservation failure;
  };
  bool ReadCredentials(const std::string& input, Credentials* out) const;
  Routed Login(const std::string& input, const std::string& peer);
  Routed Upload(const std::string& input, const std::string& peer);
  std::string TableReply(const std::string& id_text);
  // The refusal when peer may not check a password for c.name now, else the empty text with
  // *check ready for its job (a failure reserved when it needs a hash).
  std::string TakePace(const std::string& peer, const Credentials& c, Check* check);
  // The 429 of a name from one address that has no room for another check.
  std::string NameRefusal(const std::string& pair, FailureRoom::Full full);
  // The job that runs work on check; whatever work leaves unsettled goes back.
  Routed CheckJob(Check check, std::function<std::string(Check&)> work);
  // Whether check's password is its name's, in the store; a failure slows the next attempts
  // from its address.
  // Whether check's password is its name's, in the store, and its account (check.account) still
  // there; a failure slows the next attempts from its address. *gone is set when the password
  // matched an account forgotten meanwhile.
  bool Verified(Check& check, const std::string& stored_hash, bool* gone);
  std::string LoginJob(Check& check);
  // How check's job waits: behind others when checks from its address, from its network or of
  // its name failed lately; in the database lane when no hash is needed.
  WorkerPool::Ticket TicketFor(const Check& check);
  // Counts a failed check (or one refused for the address's pace, then without a name) against
  // peer, its network, its site and the name.
  void NoteFailedCheck(const std::string& peer, const std::string& name);
  // Reads the networks' key kept beside the database at path, and the known networks from the
  // store (its lock held); false with *error set.
  bool LoadKnownNetworks(const std::string& path, std::string* error);
  // Keeps peer's network as one that account (of name) passed a check from (the store's lock
  // held); NoAccount when the account is gone.
  StoreResult KeepNetwork(int64_t account, const std::string& name, const std::string& peer);
  // The refusal when a registration from peer cannot be made now (a name that may not be used,
  // or no room under its limits: then check->registration holds none), else the empty text with
  // the room in check->registration.
  std::string TakeRegistration(const std::string& peer, Check* check);
  // Makes check's account (then *made is set, when given, and the reply is the login's
  // welcome), or the refusal; the empty text when another worker registered the name a moment
  // ago (then *stored_hash and check->account are that account's).
  std::string Register(Check& check, std::string* stored_hash, bool* made);
  // For a check of a name that surely has no account (see AccountNames): the refusal when its
  // registration has no room under its limits, else the empty text, the room taken into
  // check->registration. Nothing for any other check.
  std::string TakeRoomIfNew(Check* check);
  std::string RegistrationRefusal(const std::string& peer, RegistrationLimits::Full full);
  // Keeps the network a new account was made from (the store's lock held).
  void KeepRegisteringNetwork(int64_t account, const std::string& name, const std::string& peer);
  // Before a registration (the store's lock held): forgets a few of the accounts nobody used
  // within limits_.unused_accounts_kept, and when the store holds limits_.unused_accounts of
  // them, the oldest in one batch, whole.
  void ForgetUnusedAccounts();
  // Forgets, up to most of them, the unused accounts made before made_before, and everything
  // that answers for them; how many went, -1 when the store failed.
  int64_t Forget(int64_t made_before, int64_t most);
  std::string UploadJob(Check& check, const UploadedRecord& record);
  void Log(const std::string& line) const;
  // line, when it is the first of its kind from peer this minute and its kind has written only a
  // few this minute; the next one let through tells how many were held back meanwhile.
  void LogRepeated(const std::string& kind, const std::string& peer, const std::string& line);
  void LogOverLimit(const std::string& what, const std::string& peer, size_t count,
                    std::chrono::milliseconds window);
  // The refusal after a failed store call for peer (the store's lock held), logged with its
  // cause: a full disk fails every write, so the line is throttled like other refusals.
  std::string StorageFailed(const std::string& peer, const std::string& doing);
  // The line alone, for a failed store call whose request is answered all the same.
  void LogStorageError(const std::string& peer, const std::string& doing);
  // name's stored hash into *hash and whether it exists into *known; the refusal when the store
  // cannot be read, else the empty text.
  std::string LookUp(const std::string& peer, const std::string& name, std::string* hash,
                     bool* known, int64_t* account);
  // The reply to a download of table, from the store (its lock held); false when it cannot be
  // read.
  bool ReadTable(int table, std::string* reply);
  // Replaces the kept reply of table after a write changed it (the store's lock held).
  void RefreshTable(int table);

  // The store is used from the workers; one connection, so one at a time.
  std::mutex store_mutex_;
  ScoreStore store_;
  std::string default_key_;
  std::map<int, std::string> raw_tables_;
  GameTables tables_ = kGameTables;
  // The reply of each of tables_, as downloads get it.
  std::mutex tables_mutex_;
  std::map<int, std::string> table_replies_;
  CredentialCache credentials_;
  // The names that have accounts, read at the start and kept with every account made or
  // forgotten.
  AccountNames names_;
  LogThrottle repeats_;
  std::string motd_ = "Welcome to the Kestrow Up tables.\nGood luck!";
  int hash_cost_ = kDefaultHashCost;
  bool record_paths_ = false;
  std::vector<std::string> paths_;
  std::atomic<int> uploads_{0};
  LogSink log_ = WriteLogLine;
  ClientLimits limits_;
  RateLimit checks_{0, {}};
  FailureRoom failures_;
  RegistrationLimits registration_limits_;
  // The time an account is made at, as its store keeps it (tests set it).
  std::function<std::chrono::system_clock::time_point()> wall_clock_ =
      std::chrono::system_clock::now;
  // Failed checks per address, and checks refused for its pace, whatever the limits: one in the
  // last minute puts the address's next jobs behind everyone else's in the hashing queue. A
  // player rarely mistypes a password, and never goes over the pace by playing.
  RecentFailures failed_addresses_;
  // The same per network and per IPv6 site (client_network.h), which fail once a few of their
  // addresses did (see kFailingNetworkAddresses), so that one player's slip does not put the
  // neighbours behind while a flood rotating over the network's addresses, each seen rarely, is
  // behind at once.
  RecentFailures failed_networks_;
  // Failed checks of a name, from any address: a name being guessed gives way to the others in
  // its turn, but never to its owner from one of its own networks.
  RecentFailures failed_names_;
  // The networks each player passed a check from, read at the start and kept on every pass.
  KnownNetworks known_;
  ReturningPrecedence precedence_{kFailingFor};
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
};

}  // namespace ku_score_server
