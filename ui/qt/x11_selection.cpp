#include "ui/qt/x11_selection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace tilvero {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kAnswerTimeout = std::chrono::seconds(3);    // a quiet owner or requestor gives up after this
constexpr auto kManagerTimeout = std::chrono::seconds(5);  // the clipboard manager's take-over

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

xcb_atom_t intern(xcb_connection_t* c, const std::string& name)
{
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string atomName(xcb_connection_t* c, xcb_atom_t atom)
{
    auto r = reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!r)
        return {};
    return std::string(xcb_get_atom_name_name(r.get()), std::size_t(xcb_get_atom_name_name_length(r.get())));
}

xcb_window_t makeWindow(xcb_connection_t* c, const xcb_screen_t* screen)
{
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    return w;
}

// Waits for the next event of a connection until the deadline; nothing on
// timeout or when the connection broke.
xcb_generic_event_t* nextEvent(xcb_connection_t* c, Clock::time_point deadline, int wakeFd = -1)
{
    for (;;) {
        if (xcb_generic_event_t* e = xcb_poll_for_event(c))
            return e;
        if (xcb_connection_has_error(c))
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, wakeFd >= 0 ? 2 : 1, int(std::min<long long>(left, 1000))) > 0 && wakeFd >= 0 &&
            (fds[1].revents & POLLIN))
            return nullptr;
    }
}

std::size_t unitSize(int format) { return format == 32 ? 4 : format == 16 ? 2 : 1; }

}  // namespace

struct X11Selection::State {
    // Reading: this thread's connection.
    xcb_connection_t* reader = nullptr;
    xcb_window_t readerWindow = 0;
    // Owning: the serving thread's connection (xcb is safe across threads).
    xcb_connection_t* owner = nullptr;
    xcb_window_t ownerWindow = 0;
    xcb_atom_t clipboard = 0, targetsAtom = 0, multiple = 0, timestamp = 0, incr = 0,
               transfer = 0, clock = 0, manager = 0, saveTargets = 0, saveProperty = 0;
    std::size_t chunk = 65536;  // largest property written at once

    std::mutex mutex;  // guards the offer
    std::vector<SelectionTarget> offer;
    std::vector<xcb_atom_t> offerAtoms, offerTypes;
    xcb_timestamp_t ownedSince = 0;

    // INCR transfers under way to requestors, on the serving thread only.
    struct Outgoing {
        xcb_window_t requestor;
        xcb_atom_t property, type;
        int format;
        std::vector<std::uint8_t> bytes;
        std::size_t sent = 0;
        Clock::time_point lastMove;
    };
    std::vector<Outgoing> outgoing;

    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::atomic<bool> handedOver{false};
    std::thread server;

    ~State()
    {
        if (owner)
            xcb_disconnect(owner);
        if (reader)
            xcb_disconnect(reader);
        for (int fd : wake)
            if (fd >= 0)
                ::close(fd);
    }

    // The reader only ever waits for answers to its own requests: whatever
    // is queued before a new request belongs to an earlier, abandoned one.
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(reader))
            std::free(e);
    }

    xcb_timestamp_t serverTime()
    {
        // A zero-length append reports the server's time in its PropertyNotify.
        drain();
        xcb_change_property(reader, XCB_PROP_MODE_APPEND, readerWindow, clock, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(reader);
        const auto deadline = Clock::now() + kAnswerTimeout;
        while (xcb_generic_event_t* e = nextEvent(reader, deadline)) {
            const auto kind = e->response_type & 0x7f;
            xcb_timestamp_t t = 0;
            if (kind == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->window == readerWindow && p->atom == clock && p->state == XCB_PROPERTY_NEW_VALUE)
                    t = p->time;
            }
            std::free(e);
            if (t)
                return t;
        }
        return XCB_CURRENT_TIME;
    }

    // Asks the owner to convert the selection into our property and waits
    // for its answer; false when it refused or stayed silent.
    bool convert(xcb_atom_t target)
    {
        xcb_delete_property(reader, readerWindow, transfer);
        // A round trip first, so the deletion's own notice is among what is drained.
        std::free(xcb_get_input_focus_reply(reader, xcb_get_input_focus(reader), nullptr));
        drain();
        xcb_convert_selection(reader, readerWindow, clipboard, target, transfer, XCB_CURRENT_TIME);
        xcb_flush(reader);
        const auto deadline = Clock::now() + kAnswerTimeout;
        while (xcb_generic_event_t* e = nextEvent(reader, deadline)) {
            const auto kind = e->response_type & 0x7f;
            int answer = -1;
            if (kind == XCB_SELECTION_NOTIFY) {
                auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                if (n->requestor == readerWindow && n->selection == clipboard && n->target == target)
                    answer = n->property == XCB_ATOM_NONE ? 0 : 1;
            }
            std::free(e);
            if (answer >= 0)
                return answer == 1;
        }
        return false;
    }

    // Reads and deletes our property; type XCB_NONE when it is missing.
    struct Chunk {
        xcb_atom_t type = XCB_ATOM_NONE;
        int format = 8;
        std::vector<std::uint8_t> bytes;
    };
    Chunk takeProperty(std::size_t limit)
    {
        Chunk out;
        std::uint32_t offset = 0;  // in 32-bit units
        for (;;) {
            auto r = reply(xcb_get_property_reply(
                reader, xcb_get_property(reader, 0, readerWindow, transfer, XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 20),
                nullptr));
            if (!r || r->type == XCB_ATOM_NONE)
                break;
            out.type = r->type;
            out.format = r->format ? r->format : 8;
            const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(r.get()));
            const std::size_t size = std::size_t(xcb_get_property_value_length(r.get()));  // in bytes
            out.bytes.insert(out.bytes.end(), data, data + size);
            offset += std::uint32_t(size / 4);
            if (r->bytes_after == 0 || out.bytes.size() > limit)
                break;
        }
        xcb_delete_property(reader, readerWindow, transfer);
        xcb_flush(reader);
        return out;
    }

    std::optional<SelectionTarget> readTarget(xcb_atom_t target, std::size_t limit)
    {
        if (!convert(target))
            return std::nullopt;
        Chunk first = takeProperty(limit);
        if (first.type == XCB_ATOM_NONE)
            return std::nullopt;
        SelectionTarget out;
        out.name = atomName(reader, target);
        if (first.type != incr) {
            out.type = atomName(reader, first.type);
            out.format = first.format;
            out.bytes = std::move(first.bytes);
            if (out.bytes.size() > limit)
                out.bytes.resize(limit + 1);
            return out;
        }
        // Incremental: each deletion of our property brings the next piece,
        // an empty one ends it.
        bool typed = false;
        auto deadline = Clock::now() + kAnswerTimeout;
        while (xcb_generic_event_t* e = nextEvent(reader, deadline)) {
            const auto kind = e->response_type & 0x7f;
            bool piece = false;
            if (kind == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                piece = p->window == readerWindow && p->atom == transfer && p->state == XCB_PROPERTY_NEW_VALUE;
            }
            std::free(e);
            if (!piece)
                continue;
            Chunk next = takeProperty(limit);
            if (next.type == XCB_ATOM_NONE)
                continue;
            if (!typed) {
                out.type = atomName(reader, next.type);
                out.format = next.format;
                typed = true;
            }
            if (next.bytes.empty())
                return out;
            out.bytes.insert(out.bytes.end(), next.bytes.begin(), next.bytes.end());
            if (out.bytes.size() > limit) {
                out.bytes.resize(limit + 1);  // abandoned: the owner times out on its side
                return out;
            }
            deadline = Clock::now() + kAnswerTimeout;
        }
        return std::nullopt;
    }

    // Serving thread.

    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = request.time;
        n.requestor = request.requestor;
        n.selection = request.selection;
        n.target = request.target;
        n.property = property;
        xcb_send_event(owner, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    }

    void write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, int format, const std::uint8_t* data,
               std::size_t size)
    {
        xcb_change_property(owner, XCB_PROP_MODE_REPLACE, requestor, property, type, std::uint8_t(format),
                            std::uint32_t(size / unitSize(format)), data);
    }

    // Puts one target into a requestor's property; false for a target we do not have.
    bool answer(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
    {
        std::lock_guard lock(mutex);
        if (target == targetsAtom) {
            std::vector<xcb_atom_t> list = {targetsAtom, multiple, timestamp};
            list.insert(list.end(), offerAtoms.begin(), offerAtoms.end());
            write(requestor, property, XCB_ATOM_ATOM, 32, reinterpret_cast<const std::uint8_t*>(list.data()),
                  list.size() * 4);
            return true;
        }
        if (target == timestamp) {
            const std::uint32_t t = ownedSince;
            write(requestor, property, XCB_ATOM_INTEGER, 32, reinterpret_cast<const std::uint8_t*>(&t), 4);
            return true;
        }
        const auto it = std::find(offerAtoms.begin(), offerAtoms.end(), target);
        if (it == offerAtoms.end())
            return false;
        const std::size_t i = std::size_t(it - offerAtoms.begin());
        const SelectionTarget& t = offer[i];
        if (t.bytes.size() <= chunk) {
            write(requestor, property, offerTypes[i], t.format, t.bytes.data(), t.bytes.size());
            return true;
        }
        // Too large for one request: incrementally, each piece after the
        // requestor deleted the last.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(owner, requestor, XCB_CW_EVENT_MASK, &events);
        const std::uint32_t size = std::uint32_t(std::min<std::size_t>(t.bytes.size(), UINT32_MAX));
        write(requestor, property, incr, 32, reinterpret_cast<const std::uint8_t*>(&size), 4);
        outgoing.push_back({requestor, property, offerTypes[i], t.format, t.bytes, 0, Clock::now()});
        return true;
    }

    void onRequest(const xcb_selection_request_event_t& request)
    {
        // An obsolete requestor names no property: the target is its name.
        const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.selection != clipboard || request.owner != ownerWindow) {
            notify(request, XCB_ATOM_NONE);
        } else if (request.target == multiple) {
            auto pairs = reply(xcb_get_property_reply(
                owner, xcb_get_property(owner, 0, request.requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                nullptr));
            if (!pairs || pairs->format != 32) {
                notify(request, XCB_ATOM_NONE);
            } else {
                const int n = xcb_get_property_value_length(pairs.get()) / 4;
                auto* list = static_cast<xcb_atom_t*>(xcb_get_property_value(pairs.get()));
                std::vector<xcb_atom_t> result(list, list + n);
                for (int i = 0; i + 1 < n; i += 2)
                    if (result[i] == multiple || !answer(request.requestor, result[i], result[i + 1]))
                        result[i + 1] = XCB_ATOM_NONE;
                write(request.requestor, property, pairs->type, 32, reinterpret_cast<const std::uint8_t*>(result.data()),
                      result.size() * 4);
                notify(request, property);
            }
        } else {
            notify(request, answer(request.requestor, request.target, property) ? property : xcb_atom_t(XCB_ATOM_NONE));
        }
        xcb_flush(owner);
    }

    void onPropertyDeleted(const xcb_property_notify_event_t& e)
    {
        for (auto it = outgoing.begin(); it != outgoing.end(); ++it) {
            if (it->requestor != e.window || it->property != e.atom)
                continue;
            const std::size_t n = std::min(chunk, it->bytes.size() - it->sent);
            write(it->requestor, it->property, it->type, it->format, it->bytes.data() + it->sent, n);
            it->sent += n;
            it->lastMove = Clock::now();
            if (n == 0)  // the empty piece that ends it has gone out
                outgoing.erase(it);
            xcb_flush(owner);
            return;
        }
    }

    // Handles one event of the owner connection; true when the clipboard
    // manager has answered our hand-over.
    bool handle(xcb_generic_event_t* e)
    {
        switch (e->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            onRequest(*reinterpret_cast<xcb_selection_request_event_t*>(e));
            break;
        case XCB_SELECTION_CLEAR: {
            auto* c = reinterpret_cast<xcb_selection_clear_event_t*>(e);
            std::lock_guard lock(mutex);
            // A clear older than our latest taking of the clipboard is stale.
            if (c->selection == clipboard && std::int32_t(c->time - ownedSince) >= 0) {
                offer.clear();
                offerAtoms.clear();
                offerTypes.clear();
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (p->state == XCB_PROPERTY_DELETE)
                onPropertyDeleted(*p);
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            if (n->requestor == ownerWindow && n->selection == manager)
                return true;
            break;
        }
        default:
            break;
        }
        return false;
    }

    void serve()
    {
        while (!stopping) {
            xcb_generic_event_t* e = nextEvent(owner, Clock::now() + std::chrono::seconds(1), wake[0]);
            if (!e) {
                if (xcb_connection_has_error(owner))
                    return;
                // Requestors that stopped taking pieces are dropped.
                std::erase_if(outgoing, [](const Outgoing& o) { return Clock::now() - o.lastMove > kAnswerTimeout; });
                continue;
            }
            handle(e);
            std::free(e);
        }
    }

    bool owning()
    {
        auto r = reply(xcb_get_selection_owner_reply(owner, xcb_get_selection_owner(owner, clipboard), nullptr));
        return r && r->owner == ownerWindow;
    }

    // At the end, while we own the clipboard: a clipboard manager takes a
    // copy of every target, asking us for them, then answers.
    void handOver()
    {
        if (!owning())
            return;
        auto m = reply(xcb_get_selection_owner_reply(owner, xcb_get_selection_owner(owner, manager), nullptr));
        if (!m || m->owner == XCB_WINDOW_NONE)
            return;
        {
            std::lock_guard lock(mutex);
            xcb_change_property(owner, XCB_PROP_MODE_REPLACE, ownerWindow, saveProperty, XCB_ATOM_ATOM, 32,
                                std::uint32_t(offerAtoms.size()), offerAtoms.data());
        }
        xcb_convert_selection(owner, ownerWindow, manager, saveTargets, saveProperty, ownedSince);
        xcb_flush(owner);
        const auto deadline = Clock::now() + kManagerTimeout;
        while (xcb_generic_event_t* e = nextEvent(owner, deadline)) {
            const bool done = handle(e);
            std::free(e);
            if (done) {
                handedOver = true;
                return;
            }
        }
    }
};

X11Selection::X11Selection(std::unique_ptr<State> state) : d_(std::move(state)) {}

std::unique_ptr<X11Selection> X11Selection::connect()
{
    auto d = std::make_unique<State>();
    int screenNumber = 0;
    d->reader = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(d->reader))
        return nullptr;
    d->owner = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d->owner))
        return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d->reader));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;
    xcb_screen_iterator_t ownerIt = xcb_setup_roots_iterator(xcb_get_setup(d->owner));
    for (int i = 0; i < screenNumber && ownerIt.rem; ++i)
        xcb_screen_next(&ownerIt);
    if (!screen || !ownerIt.data)
        return nullptr;
    d->readerWindow = makeWindow(d->reader, screen);
    d->ownerWindow = makeWindow(d->owner, ownerIt.data);
    xcb_connection_t* c = d->reader;
    d->clipboard = intern(c, "CLIPBOARD");
    d->targetsAtom = intern(c, "TARGETS");
    d->multiple = intern(c, "MULTIPLE");
    d->timestamp = intern(c, "TIMESTAMP");
    d->incr = intern(c, "INCR");
    d->transfer = intern(c, "TILVERO_SELECTION");
    d->clock = intern(c, "TILVERO_CLOCK");
    d->manager = intern(c, "CLIPBOARD_MANAGER");
    d->saveTargets = intern(c, "SAVE_TARGETS");
    d->saveProperty = intern(c, "TILVERO_SAVE_TARGETS");
    // Pieces well under the largest request the server takes.
    const std::size_t maxRequest = std::size_t(xcb_get_maximum_request_length(d->owner)) * 4;
    d->chunk = std::clamp<std::size_t>(maxRequest / 4, 4096, 262144);
    xcb_flush(d->reader);
    xcb_flush(d->owner);
    if (::pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    State* raw = d.get();
    d->server = std::thread([raw] { raw->serve(); });
    return std::unique_ptr<X11Selection>(new X11Selection(std::move(d)));
}

X11Selection::~X11Selection()
{
    d_->stopping = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(d_->wake[1], &byte, 1);
    if (d_->server.joinable())
        d_->server.join();
    d_->handOver();
}

bool X11Selection::isProtocolTarget(const std::string& name)
{
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" ||
           name == "DELETE" || name == "INSERT_SELECTION" || name == "INSERT_PROPERTY";
}

bool X11Selection::ownsClipboard() { return d_->owning(); }

std::optional<std::vector<std::string>> X11Selection::targets()
{
    if (ownsClipboard()) {
        std::vector<std::string> names;
        for (const SelectionTarget& t : offered())
            names.push_back(t.name);
        return names;
    }
    auto o = reply(xcb_get_selection_owner_reply(d_->reader, xcb_get_selection_owner(d_->reader, d_->clipboard), nullptr));
    if (!o || o->owner == XCB_WINDOW_NONE || !d_->convert(d_->targetsAtom))
        return std::nullopt;
    const State::Chunk list = d_->takeProperty(1 << 20);
    if (list.format != 32)
        return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t i = 0; i + 4 <= list.bytes.size(); i += 4) {
        xcb_atom_t atom;
        std::memcpy(&atom, &list.bytes[i], 4);
        std::string name = atomName(d_->reader, atom);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

std::optional<SelectionTarget> X11Selection::read(const std::string& target, std::size_t limit)
{
    if (ownsClipboard()) {
        for (SelectionTarget& t : offered())
            if (t.name == target) {
                if (t.bytes.size() > limit)
                    t.bytes.resize(limit + 1);
                return t;
            }
        return std::nullopt;
    }
    const xcb_atom_t atom = intern(d_->reader, target);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    return d_->readTarget(atom, limit);
}

std::vector<SelectionTarget> X11Selection::offered()
{
    std::lock_guard lock(d_->mutex);
    return d_->offer;
}

bool X11Selection::offer(std::vector<SelectionTarget> targets)
{
    std::vector<xcb_atom_t> atoms, types;
    for (const SelectionTarget& t : targets) {
        atoms.push_back(intern(d_->reader, t.name));
        types.push_back(intern(d_->reader, t.type.empty() ? t.name : t.type));
    }
    const xcb_timestamp_t now = d_->serverTime();
    {
        std::lock_guard lock(d_->mutex);
        d_->offer = std::move(targets);
        d_->offerAtoms = std::move(atoms);
        d_->offerTypes = std::move(types);
        d_->ownedSince = now;
    }
    xcb_set_selection_owner(d_->owner, d_->ownerWindow, d_->clipboard, now);
    xcb_flush(d_->owner);
    return d_->owning();
}

}  // namespace tilvero
