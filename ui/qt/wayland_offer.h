// What the Wayland clipboard code takes from other programs, and the bounds
// it keeps, without a compositor: an owner answers a request by writing into
// a pipe, as fast, as slowly and as much as it likes, and the compositor
// relays the list of types it offers. So a read ends at a deadline, at a
// byte limit and at a termination signal, and a list is cut short. Tested
// on plain pipes; wayland_selection.cpp does the talking.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tilvero::wayland {

using Clock = std::chrono::steady_clock;

// Types kept of one offer: a real owner offers a few dozen.
constexpr std::size_t kTypeLimit = 1024;

enum class ReadEnd {
    Whole,      // the owner closed the pipe: everything it wrote is there
    TooLarge,   // it wrote more than fits
    Late,       // the deadline came first
    Cancelled,  // a termination signal waits to be handled
    Failed,     // the pipe could not be read
};

struct PipeRead {
    ReadEnd end;
    std::size_t size;  // bytes written into the buffer
};

// Milliseconds left until the deadline, rounded up (a wait never ends just
// before it), 0 once it has passed, a minute at most.
int msUntil(Clock::time_point deadline);
// Whether `fd` is readable now; false for -1.
bool readableNow(int fd);

// Reads the pipe `fd` (non-blocking) into `into` until the owner closes it.
// A byte beyond `into` ends the read as TooLarge; the deadline as Late; a
// readable `cancelFd` (-1: none) as Cancelled, at once, also before the
// first byte. Only a Whole read is to be used: the others hold a part.
PipeRead readPipe(int fd, std::span<char> into, Clock::time_point deadline, int cancelFd);

// The types of one offer as the compositor relays them: in order, without
// repeats or empty names, at most kTypeLimit.
class OfferTypes {
public:
    void add(std::string_view type);
    const std::vector<std::string>& list() const { return list_; }
    bool has(std::string_view type) const;

private:
    std::vector<std::string> list_;
};

// Of the listed types, the one that carries text best: UTF-8 first, then
// plain text of no stated encoding (UTF-8 in practice), then Latin-1
// (STRING, as X11 programs name it).
std::optional<std::string> textType(const std::vector<std::string>& types);

}  // namespace tilvero::wayland
