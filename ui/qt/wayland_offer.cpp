/*
 * Reads another program's pipe within a size, time and cancel bound, and keeps and ranks the type
 * names it offers. readPipe alternates between draining the pipe and sleeping in poll; msUntil
 * sets how long each sleep lasts. Descriptors stay the caller's to close.
 */
#include "ui/qt/wayland_offer.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace tilvero::wayland {

int msUntil(Clock::time_point deadline)
{
    // With 0.4 ms left this gives 1; rounding down would give 0, which readPipe takes as Late.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

bool readableNow(int fd)
{
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

PipeRead readPipe(int fd, std::span<char> into, Clock::time_point deadline, int cancelFd)
{
    std::size_t size = 0;
    for (;;) {
        if (readableNow(cancelFd))
            return {ReadEnd::Cancelled, size};
        // Drain what is there before looking at the clock: an owner that
        // wrote everything at once is whole however late the reader woke.
        for (;;) {
            // Once the buffer is full, one more byte is tried here: with room for 4, four bytes
            // and a close end as Whole, a fifth byte as TooLarge. A zero-length read would return
            // 0 and pass for the end.
            char spare;
            char* at = size < into.size() ? into.data() + size : &spare;
            const std::size_t room = size < into.size() ? into.size() - size : 1;
            const ssize_t n = ::read(fd, at, room);
            if (n > 0) {
                if (at == &spare)
                    return {ReadEnd::TooLarge, size};
                size += std::size_t(n);
                continue;
            }
            if (n == 0)
                return {ReadEnd::Whole, size};
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return {ReadEnd::Failed, size};
        }
        const int wait = msUntil(deadline);
        if (wait == 0)
            return {ReadEnd::Late, size};
        // A readable cancelFd only wakes the poll; the check at the top of the loop then returns
        // Cancelled.
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int ready = ::poll(fds, cancelFd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR)
            return {ReadEnd::Failed, size};
        // A hang-up or error is left to the next read, which tells them apart.
        if (ready > 0 && (fds[0].revents & POLLNVAL))
            return {ReadEnd::Failed, size};
    }
}

void OfferTypes::add(std::string_view type)
{
    if (type.empty() || list_.size() >= kTypeLimit || has(type))
        return;
    list_.emplace_back(type);
}

bool OfferTypes::has(std::string_view type) const { return std::find(list_.begin(), list_.end(), type) != list_.end(); }

std::optional<std::string> textType(const std::vector<std::string>& types)
{
    static constexpr std::string_view kPreferred[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                                      "STRING"};
    // Preference decides, not the offer's order: {"STRING", "text/plain"} gives "text/plain".
    for (std::string_view want : kPreferred) {
        if (std::find(types.begin(), types.end(), want) != types.end())
            return std::string(want);
    }
    return std::nullopt;
}

}  // namespace tilvero::wayland
