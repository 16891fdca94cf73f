// Two token buckets taken in one order and given back in the other.
#include "registration_limits.h"

#include <utility>

#include "ip_address.h"

namespace ku_score_server {

RegistrationLimits::Room& RegistrationLimits::Room::operator=(Room&& other) noexcept {
  if (this != &other) {
    // The use this Room already holds goes back first, or overwriting the fields would leave it
    // counted as taken.
    GiveBack();
    // Emptying other keeps its destructor from giving the same use back a second time.
    limits_ = std::exchange(other.limits_, nullptr);
    address = std::move(other.address);
    network = std::move(other.network);
  }
  return *this;
}

void RegistrationLimits::Room::GiveBack() {
  // limits_ is null before Give runs, so a second call, such as the destructor's, gives nothing
  // back.
  if (limits_ != nullptr) std::exchange(limits_, nullptr)->Give(address, network);
}

void RegistrationLimits::Configure(const Figures& figures) {
  figures_ = figures;
  per_address_.Configure(figures.per_address, RefillEvery(figures.window, figures.per_address));
  per_network_.Configure(figures.per_network, RefillEvery(figures.window, figures.per_network));
}

RegistrationLimits::Full RegistrationLimits::Take(const std::string& address, Room* room) {
  room->GiveBack();
  const std::string network = SiteOf(address);
  // Taking is itself the test: HasRoom followed by Take would let two threads both pass on one
  // last use.
  if (!per_network_.Take(network).ok) return Full::kNetwork;
  if (!per_address_.Take(address).ok) {
    per_network_.GiveBack(network);
    return Full::kAddress;
  }
  // The Room keeps a plain pointer to this object, which must therefore stay in place and outlive
  // it.
  room->limits_ = this;
  room->address = address;
  room->network = network;
  return Full::kNo;
}

void RegistrationLimits::Give(const std::string& address, const std::string& network) {
  per_address_.GiveBack(address);
  per_network_.GiveBack(network);
}

RegistrationLimits::Clock::duration RegistrationLimits::UntilRoom(Full full,
                                                                  const std::string& address) {
  switch (full) {
    // The key must be formed as in Take: one that was never used has no bucket and would give a
    // wait of zero.
    case Full::kNetwork: return per_network_.UntilRoom(SiteOf(address));
    case Full::kAddress: return per_address_.UntilRoom(address);
    case Full::kNo: break;
  }
  return Clock::duration::zero();
}

std::string RegistrationLimits::GroupOf(Full full, const std::string& address) {
  switch (full) {
    case Full::kNetwork: return SiteOf(address);
    case Full::kAddress:
    case Full::kNo: break;
  }
  return address;
}

}  // namespace ku_score_server
