/*
 * Tells whether a display server takes a connection, by really connecting and closing again at
 * once. The environment gives an ordered list of platform names, each name picks the X11 or the
 * Wayland test, and the first one that answers ends the search. Nothing is kept between calls, so
 * each call asks the servers afresh.
 */
#include "ui/qt/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tilvero {
namespace {

// An unset variable and an empty one both come back as an empty string, so callers have one case
// to test.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool x11ServerAnswers()
{
    if (environment("DISPLAY").empty())
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when the connection failed, so the error is asked for
    // separately and the object is released either way.
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

// The compositor's socket, found as libwayland-client finds it.
bool waylandServerAnswers()
{
    std::string socketName = environment("WAYLAND_DISPLAY");
    if (socketName.empty())
        socketName = "wayland-0";
    std::string path = socketName;
    if (socketName.front() != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + socketName;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero is copied too, so the path must be shorter than the field: of 108
    // bytes, 107 characters fit and 108 are refused.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool candidateAnswers(std::string_view platform)
{
    const std::string_view name = platform.substr(0, platform.find(':'));  // "xcb:arguments"
    if (name == "xcb")
        return x11ServerAnswers();
    if (name.starts_with("wayland"))
        return waylandServerAnswers();
    return !name.empty();  // another plugin: Qt's to judge
}

}  // namespace

bool displayAvailable()
{
    std::vector<std::string> candidates;
    if (const std::string asked = environment("QT_QPA_PLATFORM"); !asked.empty()) {
        // "wayland;xcb" gives the pieces 0 to 7 and 8 to 11; start is then 12, past the size of
        // 11, and the loop ends. Empty pieces are pushed as well, and candidateAnswers refuses
        // them.
        for (std::size_t start = 0; start <= asked.size();) {
            const std::size_t end = std::min(asked.find(';', start), asked.size());
            candidates.push_back(asked.substr(start, end - start));
            start = end + 1;
        }
    } else {
        if (!environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland")
            candidates.emplace_back("wayland");
        candidates.emplace_back("xcb");
    }
    for (const std::string& candidate : candidates)
        if (candidateAnswers(candidate))
            return true;
    return false;
}

}  // namespace tilvero
