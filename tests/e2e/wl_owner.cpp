// Another program on the Wayland clipboard that speaks the protocol itself,
// so that it can answer the way a real owner may: slowly, byte by byte, or
// with far more than anyone should hold. It takes the selection without a
// surface (weston accepts that from any client) and serves each request
// from a process of its own, so a reader that gives up costs it nothing.
// Prints "offered" once the compositor has the selection, and "replaced"
// when another client takes it.
//
//   wl_owner TYPE=text:STRING | TYPE=trickle:MS[:COUNT] | TYPE=size:BYTES ...
//
// trickle writes one byte every MS milliseconds until the reader closes, or
// COUNT bytes;
// size writes BYTES bytes of 'x' as fast as the reader takes them.
#include <wayland-client.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

struct Format {
    std::string type, kind, value;
};
std::vector<Format> formats;
wl_seat* seat = nullptr;
wl_data_device_manager* manager = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0)
        manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, version < 3 ? version : 3));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

void serve(const Format& f, int fd)
{
    if (f.kind == "text") {
        writeAll(fd, f.value.data(), f.value.size());
    } else if (f.kind == "trickle") {
        char* rest = nullptr;
        const useconds_t pause = useconds_t(std::strtoul(f.value.c_str(), &rest, 10)) * 1000;
        long count = *rest == ':' ? std::atol(rest + 1) : -1;
        while (count-- != 0 && writeAll(fd, "t", 1))
            ::usleep(pause);
    } else if (f.kind == "size") {
        std::size_t left = std::strtoull(f.value.c_str(), nullptr, 10);
        const std::vector<char> block(1 << 16, 'x');
        while (left > 0 && writeAll(fd, block.data(), left < block.size() ? left : block.size()))
            left -= left < block.size() ? left : block.size();
    }
}

void send(void*, wl_data_source*, const char* type, int fd)
{
    for (const Format& f : formats) {
        if (f.type != type)
            continue;
        if (::fork() == 0) {
            // A trickle outlives no owner.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            serve(f, fd);
            ::_exit(0);
        }
        break;
    }
    ::close(fd);
}
void target(void*, wl_data_source*, const char*) {}
void cancelled(void*, wl_data_source*)
{
    std::puts("replaced");
    std::fflush(stdout);
}
const wl_data_source_listener sourceListener = {target, send, cancelled, nullptr, nullptr, nullptr};

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* eq = std::strchr(arg, '=');
        const char* colon = eq ? std::strchr(eq, ':') : nullptr;
        if (!colon)
            return 2;
        formats.push_back({std::string(arg, eq), std::string(eq + 1, colon), colon + 1});
    }
    // A reader that gave up has closed its pipe; the children need no reaping.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_IGN);
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !manager)
        return 1;
    wl_data_device* device = wl_data_device_manager_get_data_device(manager, seat);
    wl_data_source* source = wl_data_device_manager_create_data_source(manager);
    wl_data_source_add_listener(source, &sourceListener, nullptr);
    for (const Format& f : formats)
        wl_data_source_offer(source, f.type.c_str());
    wl_data_device_set_selection(device, source, 0);
    wl_display_roundtrip(display);
    std::puts("offered");
    std::fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
