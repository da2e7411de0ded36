/*
 * Lets a program read, offer and serve the X11 clipboard, and read the primary selection, over two
 * separate connections to the X server. The reader's connection is used on the caller's thread,
 * where requests block until an answer, a deadline or a cancel signal; the server's connection
 * belongs mainly to a thread that answers other programs and keeps the current owner's target list
 * for menus. With an event queue on either side, neither takes the other's answers. They share one
 * set of atoms, and the facade picks between our own offer and the reader by asking who owns the
 * clipboard. At the end the thread must be stopped before the offer is handed to a clipboard
 * manager, since that step handles the same events on the caller's thread.
 */
#include "ui/qt/x11_selection.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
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
using x11::Atom;
// A server's own answers (its clock, our ownership) come at once; this only
// bounds a broken connection.
constexpr auto kServerTimeout = std::chrono::seconds(3);
// A clipboard manager's answer to our SAVE_TARGETS at the end.
constexpr auto kManagerTimeout = std::chrono::seconds(5);
// Windows the owner's list is asked into, one question after the other: a
// late answer to a question given up lands on another window than the
// question out, and is not taken for its answer.
constexpr std::size_t kListWindows = 4;
// What a menu opening waits for a fresh list at most: one frame.
constexpr auto kFrame = std::chrono::milliseconds(16);

// xcb hands out replies allocated with malloc, so they go back through free and not delete. A
// failed request gives a null reply, which the holder accepts; callers test it before use.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

// The zero asks the server to create the atom if it does not exist yet, so None comes back only
// when the request itself failed, as on a broken connection.
xcb_atom_t intern(xcb_connection_t* c, const std::string& name)
{
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window exists to carry properties and to be named as requestor or owner; it is not mapped
// here. An input-only window must have depth zero, which is the value of XCB_COPY_FROM_PARENT, and
// no border. The event mask decides whether property changes on it are reported to us.
xcb_window_t makeWindow(xcb_connection_t* c, const xcb_screen_t* screen,
                        std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE)
{
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    return w;
}

// Polls with a zero timeout and leaves the bytes unread, so a cancel signal once raised stays
// visible to later calls. A negative descriptor means there is nothing to cancel with.
bool readable(int fd)
{
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Waits for the next event of a connection until the deadline; nothing on
// timeout, when the connection broke or when `wakeFd` became readable.
xcb_generic_event_t* nextEvent(xcb_connection_t* c, Clock::time_point deadline, int wakeFd)
{
    for (;;) {
        // The queue is asked before the socket is polled: xcb may have read events along with an
        // earlier reply, and the socket would show no sign of them. The caller frees the event.
        // Nothing is flushed here, so requests must have been flushed before waiting.
        if (xcb_generic_event_t* e = xcb_poll_for_event(c))
            return e;
        if (xcb_connection_has_error(c))
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // The cast above cut the fraction off, so one millisecond is added to avoid waking early:
        // 2.5 ms left becomes 2, then a wait of 3. The cap of 1000 keeps the value within int for
        // far deadlines and has the connection checked again at least once a second.
        if (::poll(fds, wakeFd >= 0 ? 2 : 1, int(std::min<long long>(left + 1, 1000))) > 0 && wakeFd >= 0 &&
            (fds[1].revents & POLLIN))
            return nullptr;
    }
}

struct Atoms {
    xcb_atom_t clipboard = 0, targets = 0, multiple = 0, timestamp = 0, incr = 0, transfer = 0, clock = 0,
               manager = 0, saveTargets = 0, saveProperty = 0, listProperty = 0;
};

}  // namespace

// What we read from other programs, on the caller's thread.
class X11Selection::Reader {
public:
    Reader(xcb_connection_t* c, xcb_window_t window, Atoms atoms, int cancelFd)
        : c_(c), window_(window), atoms_(atoms), cancelFd_(cancelFd)
    {
    }
    // The reader owns the connection passed to it. Closing it also makes the X server destroy the
    // window and the properties on it.
    ~Reader() { xcb_disconnect(c_); }

    bool cancelled() const { return readable(cancelFd_); }
    int cancelFd() const { return cancelFd_; }

    // Failures are not remembered, so a name whose lookup failed is asked for again the next time.
    xcb_atom_t atom(const std::string& name)
    {
        if (const auto it = known_.find(name); it != known_.end())
            return it->second;
        const xcb_atom_t a = intern(c_, name);
        if (a != XCB_ATOM_NONE)
            known_.emplace(name, a);
        return a;
    }

    // Names of many atoms in one batch: every request is sent before the
    // first answer is awaited. An atom without a name gives an empty one.
    std::vector<std::string> names(const std::vector<Atom>& list)
    {
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        cookies.reserve(list.size());
        for (const Atom a : list)
            cookies.push_back(xcb_get_atom_name(c_, a));
        std::vector<std::string> out;
        out.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto r = reply(xcb_get_atom_name_reply(c_, cookies[i], nullptr));
            std::string name;
            if (r) {
                name.assign(xcb_get_atom_name_name(r.get()), std::size_t(xcb_get_atom_name_name_length(r.get())));
                // Names learnt here spare a later atom() call its round trip, for example when a
                // target is read after the list was fetched.
                known_.emplace(name, list[i]);
            }
            out.push_back(std::move(name));
        }
        return out;
    }

    std::string name(Atom a) { return names({a}).front(); }

    xcb_timestamp_t serverTime()
    {
        // A zero-length append reports the server's time in its PropertyNotify.
        drain();
        // The append changes nothing in the property, yet the server still sends the notice. The
        // wait passes -1 and so ignores the cancel signal; only the three seconds bound it.
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, atoms_.clock, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c_);
        const auto deadline = Clock::now() + kServerTimeout;
        while (xcb_generic_event_t* e = nextEvent(c_, deadline, -1)) {
            xcb_timestamp_t t = 0;
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->window == window_ && p->atom == atoms_.clock && p->state == XCB_PROPERTY_NEW_VALUE)
                    t = p->time;
            }
            std::free(e);
            // Zero doubles as "not our notice yet", which works because zero is XCB_CURRENT_TIME
            // and not a real server time. The same value is returned when no notice arrives in
            // time.
            if (t)
                return t;
        }
        return XCB_CURRENT_TIME;
    }

    xcb_window_t owner()
    {
        auto o = reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atoms_.clipboard), nullptr));
        return o ? o->owner : xcb_window_t(XCB_WINDOW_NONE);
    }

    // An empty result means there was no owner, no answer or a list that could not be parsed.
    // Checking the owner first costs one round trip and saves a conversion nobody would answer.
    // The limit counts atoms, hence the factor of four for bytes.
    std::optional<std::vector<Atom>> targets(Clock::time_point deadline)
    {
        if (owner() == XCB_WINDOW_NONE || !convert(atoms_.clipboard, atoms_.targets, deadline))
            return std::nullopt;
        const Property list = take(x11::kTargetListLimit * 4);
        return x11::parseTargets(list.type, list.format, list.bytes, atoms_.targets);
    }

    // Runs convert(), then take(), and repeats take() for an incremental transfer. The one
    // deadline covers all of it, so an owner that keeps sending small pieces cannot stretch the
    // call.
    std::optional<SelectionTarget> read(Selection which, xcb_atom_t target, std::size_t limit,
                                        Clock::time_point deadline)
    {
        const xcb_atom_t selection = which == Selection::Clipboard ? atoms_.clipboard : xcb_atom_t(XCB_ATOM_PRIMARY);
        if (!convert(selection, target, deadline))
            return std::nullopt;
        x11::Incoming in(limit);
        // Taking the property also deletes it. For an incremental transfer that deletion is the
        // signal for the owner to send its first piece, so the loop below needs no request of its
        // own.
        Property p = take(limit);
        auto step = in.first(p.type, p.format, p.bytes, atoms_.incr);
        // Incremental: each deletion of our property brings the next piece,
        // an empty one ends it; the deadline holds for the whole transfer.
        while (step == x11::Incoming::Step::More) {
            xcb_generic_event_t* e = nextEvent(c_, deadline, cancelFd_);
            if (!e)
                return std::nullopt;
            bool piece = false;
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
                piece = n->window == window_ && n->atom == atoms_.transfer && n->state == XCB_PROPERTY_NEW_VALUE;
            }
            std::free(e);
            // Our own deletions also raise property notices on this window, with state deleted;
            // only a new value on the transfer property is a piece.
            if (!piece)
                continue;
            // Only the room that remains is asked for: with a limit of 1000 and 900 bytes
            // received, take() gets 100 and fetches at most 104, enough to show that the limit was
            // passed.
            p = take(limit - std::min(limit, in.bytes().size()));
            step = in.piece(p.type, p.format, p.bytes);
        }
        if (step == x11::Incoming::Step::Refused)
            return std::nullopt;
        // Abandoned beyond the limit: the owner times out on its side.
        SelectionTarget out;
        out.type = name(in.type());
        out.format = in.format();
        out.bytes = std::move(in.bytes());
        return out;
    }

private:
    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        int format = 8;
        std::vector<std::uint8_t> bytes;
    };

    // The reader only ever waits for answers to its own requests: whatever
    // is queued before a new request belongs to an earlier, abandoned one.
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_))
            std::free(e);
    }

    // Asks the owner to convert the selection into our property and waits
    // for its answer; false when it refused or stayed silent.
    bool convert(xcb_atom_t selection, xcb_atom_t target, Clock::time_point deadline)
    {
        // What an earlier transfer left in the property must go, or it could be read as the answer
        // to this request.
        xcb_delete_property(c_, window_, atoms_.transfer);
        // A round trip first, so the deletion's own notice is among what is drained.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        drain();
        if (cancelled())
            return false;
        xcb_convert_selection(c_, window_, selection, target, atoms_.transfer, XCB_CURRENT_TIME);
        xcb_flush(c_);
        while (xcb_generic_event_t* e = nextEvent(c_, deadline, cancelFd_)) {
            // Three states: -1 for an event that is not our answer, 0 for a refusal, 1 for data in
            // the property. An answer naming another selection or target belongs to an earlier
            // request and is passed over.
            int answer = -1;
            // The top bit of the type marks events sent by another client. Selection answers
            // arrive that way, so it is masked off before comparing.
            if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                if (n->requestor == window_ && n->selection == selection && n->target == target)
                    answer = n->property == XCB_ATOM_NONE ? 0 : 1;
            }
            std::free(e);
            if (answer >= 0)
                return answer == 1;
        }
        return false;
    }

    // Reads our property, no more than a little beyond `limit`, and deletes
    // it; type None when it is missing.
    Property take(std::size_t limit)
    {
        Property out;
        std::uint32_t offset = 0;  // in 32-bit units
        // Dividing and adding one always reaches past the limit: 100 bytes give 26 units, or 104
        // bytes, so a longer value can be told from one that just fits. The cap of 2^20 units
        // keeps a single reply to 4 MiB, and larger values take several rounds.
        const std::uint32_t units = std::uint32_t(std::min<std::size_t>(limit / 4 + 1, 1 << 20));
        for (;;) {
            auto r = reply(xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, window_, atoms_.transfer, XCB_GET_PROPERTY_TYPE_ANY, offset, units),
                nullptr));
            if (!r || r->type == XCB_ATOM_NONE)
                break;
            out.type = r->type;
            out.format = r->format;
            const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(r.get()));
            const std::size_t size = std::size_t(xcb_get_property_value_length(r.get()));  // in bytes
            if (offset == 0)  // the server knows the whole size: no doubling on the way
                out.bytes.reserve(std::min<std::size_t>(size + r->bytes_after, limit + 4 * units));
            out.bytes.insert(out.bytes.end(), data, data + size);
            offset += std::uint32_t(size / 4);
            // A reply with more to follow is a whole number of units, so the offset advances
            // exactly. Fewer than four bytes would leave it where it is, and the check on size
            // keeps that from looping forever.
            if (r->bytes_after == 0 || out.bytes.size() > limit || size < 4)
                break;
        }
        xcb_delete_property(c_, window_, atoms_.transfer);
        xcb_flush(c_);
        return out;
    }

    xcb_connection_t* c_;
    xcb_window_t window_;
    const Atoms atoms_;
    int cancelFd_;
    std::map<std::string, xcb_atom_t> known_;  // looked up once each
};

// What we offer and serve, on the selection thread; and the current
// owner's last list of targets, kept for the menu.
class X11Selection::Server {
public:
    // Takes over the connection. The members are initialised in the order they are declared, so
    // chunk_ must stay declared before transfers_, which is built from it.
    Server(xcb_connection_t* c, const xcb_screen_t* screen, Atoms atoms)
        : c_(c), window_(makeWindow(c, screen)), atoms_(atoms), chunk_(chunkFor(c)), transfers_(chunk_)
    {
        // These windows select no events. A selection answer is sent with an empty event mask and
        // reaches the client that created the window anyway, while property changes on them would
        // only be noise.
        for (xcb_window_t& w : listWindows_)
            w = makeWindow(c_, screen, 0);
        // The owner's changes, as XFixes reports them, bring a new list.
        if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_xfixes_id);
            ext && ext->present) {
            // XFixes expects a client to agree on a version before it uses other requests; the
            // answer itself is not needed. Without the extension fixesEvent_ stays zero and owner
            // changes go unreported.
            std::free(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
            xcb_xfixes_select_selection_input(c_, window_, atoms_.clipboard,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            fixesEvent_ = ext->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        }
        xcb_flush(c_);
    }
    // Expects the thread to be joined already, as X11Selection's destructor does through stop():
    // destroying a std::thread that is still joinable ends the program.
    ~Server() { xcb_disconnect(c_); }

    bool start()
    {
        // Both ends are non-blocking: poke() must not hang on a full pipe, and the thread empties
        // the pipe by reading until nothing is left.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        refreshWanted_ = true;
        thread_ = std::thread([this] { serve(); });
        return true;
    }

    void stop()
    {
        // The flag is set before the thread is woken. The other way round it could wake, see no
        // reason to end and wait again for up to a second. The descriptors are closed only after
        // the join because the thread polls them until then. A second call finds nothing to do.
        stopping_ = true;
        poke();
        if (thread_.joinable())
            thread_.join();
        for (int& fd : wake_)
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
    }

    // Asks the X server instead of trusting our own offer, which may lag behind until the clear
    // event is handled. A failed request counts as not owning.
    bool owning()
    {
        auto r = reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atoms_.clipboard), nullptr));
        return r && r->owner == window_;
    }

    // What we offer: replaced whole, never changed, so a request is served
    // from the one it found without holding the lock.
    struct Offer {
        std::vector<SharedTarget> targets;
        // Both run parallel to targets: entry i of names is the atom a requestor asks for, and
        // entry i of types is the type written with the data. Any change to one must be made to
        // all three.
        std::vector<xcb_atom_t> names, types;
        xcb_timestamp_t since = 0;
    };

    void take(Offer next)
    {
        const xcb_timestamp_t since = next.since;
        {
            // The offer is in place before ownership is claimed. A program may ask as soon as it
            // sees the new owner, and would otherwise be served from the old offer or refused.
            std::lock_guard lock(mutex_);
            offer_ = std::make_shared<const Offer>(std::move(next));
        }
        xcb_set_selection_owner(c_, window_, atoms_.clipboard, since);
        xcb_flush(c_);
    }

    // The shared pointer keeps the offer alive for as long as a request uses it, even if take() or
    // a clear replaces it meanwhile.
    std::shared_ptr<const Offer> current()
    {
        std::lock_guard lock(mutex_);
        return offer_;
    }

    // Whether the last list held any of the atoms, after waiting at most a
    // frame for the answer to a new question.
    bool lastListed(const std::vector<xcb_atom_t>& atoms)
    {
        std::unique_lock lock(mutex_);
        // The count is noted under the lock, before the thread is woken. answered() needs the same
        // lock, so an answer cannot slip in unseen between the note and the wait. On timeout the
        // older list decides.
        const std::uint64_t before = answers_;
        refreshWanted_ = true;
        poke();
        answered_.wait_for(lock, kFrame, [&] { return answers_ != before; });
        return listedIn(atoms);
    }
    // The same from the answer at hand: no question, no wait.
    bool listedBefore(const std::vector<xcb_atom_t>& atoms)
    {
        std::unique_lock lock(mutex_);
        return listedIn(atoms);
    }

    // At the end, while we own the clipboard: a clipboard manager takes a
    // copy of every target, asking us for them, then answers. The thread
    // has stopped; this runs on the caller's, and a termination signal
    // arriving meanwhile cuts it short.
    void handOver(int cancelFd)
    {
        if (!owning())
            return;
        auto m = reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atoms_.manager), nullptr));
        if (!m || m->owner == XCB_WINDOW_NONE)
            return;
        const auto offer = current();
        // The property lists the targets to be saved, and the request points the manager to it.
        // The manager then asks for them one by one like any other requestor.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atoms_.saveProperty, XCB_ATOM_ATOM, 32,
                            std::uint32_t(offer->names.size()), offer->names.data());
        xcb_convert_selection(c_, window_, atoms_.manager, atoms_.saveTargets, atoms_.saveProperty, offer->since);
        xcb_flush(c_);
        const auto deadline = Clock::now() + kManagerTimeout;
        while (xcb_generic_event_t* e = nextEvent(c_, deadline, cancelFd)) {
            // handle() serves the manager's requests here, incremental pieces included, until the
            // manager's own answer returns true. A refusal ends the wait as well as a success.
            const bool done = handle(e);
            std::free(e);
            if (done)
                return;
        }
    }

private:
    bool listedIn(const std::vector<xcb_atom_t>& atoms) const
    {
        return std::any_of(atoms.begin(), atoms.end(), [&](xcb_atom_t a) {
            // An atom that could not be looked up is None and must match nothing.
            return a != XCB_ATOM_NONE && std::find(listed_.begin(), listed_.end(), a) != listed_.end();
        });
    }
    void poke()
    {
        const char byte = 1;
        if (wake_[1] >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
        }
    }

    // Time, selection and target are copied from the request because the requestor recognises its
    // answer by them. A property of None tells it that the conversion was refused. The caller
    // flushes.
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = request.time;
        n.requestor = request.requestor;
        n.selection = request.selection;
        n.target = request.target;
        n.property = property;
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    }

    void write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, int format, const std::uint8_t* data,
               std::size_t size)
    {
        // The server counts elements, not bytes: 12 bytes of format 32 go out as 3. The lower
        // bound of one keeps the division valid whatever unitSize() gives.
        const std::size_t unit = std::max<std::size_t>(x11::unitSize(format), 1);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, type, std::uint8_t(format),
                            std::uint32_t(size / unit), data);
    }

    // Puts one target into a requestor's property; false for a target we do
    // not have, or a large one while the transfers under way are at their bound.
    bool answer(const Offer& offer, xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
    {
        if (property == XCB_ATOM_NONE)
            return false;
        if (target == atoms_.targets) {
            // The three protocol targets are added here and are not part of the offer, so
            // targets() and offered() do not show them for our own clipboard.
            std::vector<xcb_atom_t> list = {atoms_.targets, atoms_.multiple, atoms_.timestamp};
            list.insert(list.end(), offer.names.begin(), offer.names.end());
            write(requestor, property, XCB_ATOM_ATOM, 32, reinterpret_cast<const std::uint8_t*>(list.data()),
                  list.size() * 4);
            return true;
        }
        if (target == atoms_.timestamp) {
            const std::uint32_t t = offer.since;
            write(requestor, property, XCB_ATOM_INTEGER, 32, reinterpret_cast<const std::uint8_t*>(&t), 4);
            return true;
        }
        const auto it = std::find(offer.names.begin(), offer.names.end(), target);
        if (it == offer.names.end())
            return false;
        const std::size_t i = std::size_t(it - offer.names.begin());
        const SharedTarget& t = offer.targets[i];
        if (t->bytes.size() <= chunk_) {
            write(requestor, property, offer.types[i], t->format, t->bytes.data(), t->bytes.size());
            return true;
        }
        // Too large for one request: incrementally, each piece after the
        // requestor deleted the last, read from the offer itself.
        if (!transfers_.start(requestor, property, offer.types[i], t, Clock::now()))
            return false;
        // Selected before the INCR property is written, so that its deletion, which calls for the
        // first piece, cannot be missed. Structure events report the requestor's window being
        // destroyed, on which its transfers are dropped.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &events);
        // The INCR value tells the requestor roughly how much to expect; a size beyond 32 bits is
        // given as the largest that fits.
        const std::uint32_t size = std::uint32_t(std::min<std::size_t>(t->bytes.size(), UINT32_MAX));
        write(requestor, property, atoms_.incr, 32, reinterpret_cast<const std::uint8_t*>(&size), 4);
        return true;
    }

    // The requestor's property holds pairs of target and destination. The same list is written
    // back with None as the destination of what failed: if A into P works and B into Q does not,
    // it reads A, P, B, None. One notice then covers the whole request.
    void onMultiple(const Offer& offer, const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        auto list = reply(xcb_get_property_reply(c_,
                                                 xcb_get_property(c_, 0, request.requestor, property,
                                                                  XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                                  std::uint32_t(x11::kMultipleListItems)),
                                                 nullptr));
        const auto pairs =
            list ? x11::parseMultiple(list->format, {static_cast<const std::uint8_t*>(xcb_get_property_value(list.get())),
                                                     std::size_t(xcb_get_property_value_length(list.get()))})
                 : std::nullopt;
        if (!pairs) {
            notify(request, XCB_ATOM_NONE);
            return;
        }
        // The pairs beyond the bound are refused as the ones we cannot convert.
        std::vector<xcb_atom_t> result;
        for (std::size_t i = 0; i < pairs->size(); ++i) {
            const auto [target, into] = (*pairs)[i];
            // A MULTIPLE inside a MULTIPLE is refused, so the work cannot nest.
            const bool done = i < x11::kMultiplePairLimit && target != atoms_.multiple &&
                              answer(offer, request.requestor, target, into);
            result.push_back(target);
            result.push_back(done ? into : xcb_atom_t(XCB_ATOM_NONE));
        }
        write(request.requestor, property, list->type, 32, reinterpret_cast<const std::uint8_t*>(result.data()),
              result.size() * 4);
        notify(request, property);
    }

    void onRequest(const xcb_selection_request_event_t& request)
    {
        // An obsolete requestor names no property: the target is its name.
        const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        // Fetched once, so that a MULTIPLE request is served from a single offer even if a new one
        // is taken halfway.
        const auto offer = current();
        if (request.selection != atoms_.clipboard || request.owner != window_)
            notify(request, XCB_ATOM_NONE);
        else if (request.target == atoms_.multiple)
            onMultiple(*offer, request, property);
        else
            notify(request, answer(*offer, request.requestor, request.target, property) ? property
                                                                                        : xcb_atom_t(XCB_ATOM_NONE));
        // Property writes and notices are only buffered until here; without the flush the
        // requestor would keep waiting while the thread sleeps.
        xcb_flush(c_);
    }

    // Pieces well under the largest request the server takes.
    static std::size_t chunkFor(xcb_connection_t* c)
    {
        // The server states its limit in units of four bytes. With 65535 units that is 262140
        // bytes, and a quarter gives pieces of 65535. The clamp keeps the result between 4 KiB and
        // 256 KiB.
        const std::size_t maxRequest = std::size_t(xcb_get_maximum_request_length(c)) * 4;
        return std::clamp<std::size_t>(maxRequest / 4, 4096, 262144);
    }

    void onPropertyDeleted(const xcb_property_notify_event_t& e)
    {
        // Deletions that belong to no transfer, such as those on our own window, yield no piece
        // and are ignored.
        if (const auto piece = transfers_.onDeleted(e.window, e.atom, Clock::now())) {
            write(piece->requestor, piece->property, piece->type, piece->format, piece->data, piece->size);
            xcb_flush(c_);
        }
    }

    // Asks the clipboard's owner for its list, in place of any question
    // still out (see x11::ListQuestions for when).
    void ask()
    {
        const std::uint64_t number = questions_.ask(Clock::now());
        auto o = reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atoms_.clipboard), nullptr));
        const xcb_window_t owner = o ? o->owner : xcb_window_t(XCB_WINDOW_NONE);
        // With no owner, or with ourselves as owner, there is nobody to ask. The question is
        // closed with an empty list at once, so a waiting menu is released; our own targets are
        // answered from the offer instead.
        if (owner == XCB_WINDOW_NONE || owner == window_) {
            questions_.done();
            answered({});
            return;
        }
        // Question 5 goes to window 1 and question 6 to window 2, so a late answer to 5 names a
        // window that onList() no longer expects. A window comes round again after four questions.
        const xcb_window_t into = listWindows_[number % kListWindows];
        xcb_delete_property(c_, into, atoms_.listProperty);
        xcb_convert_selection(c_, into, atoms_.clipboard, atoms_.targets, atoms_.listProperty, XCB_CURRENT_TIME);
        xcb_flush(c_);
    }

    bool isListWindow(xcb_window_t w) const
    {
        return std::find(listWindows_.begin(), listWindows_.end(), w) != listWindows_.end();
    }

    void onList(const xcb_selection_notify_event_t& n)
    {
        const bool current = questions_.out() && n.requestor == listWindows_[questions_.current() % kListWindows];
        std::vector<Atom> list;
        if (n.property != XCB_ATOM_NONE) {
            if (current) {
                auto r = reply(xcb_get_property_reply(c_,
                                                      xcb_get_property(c_, 0, n.requestor, atoms_.listProperty,
                                                                       XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                                       std::uint32_t(x11::kTargetListLimit)),
                                                      nullptr));
                if (r && r->type != XCB_ATOM_NONE) {
                    const std::span<const std::uint8_t> bytes(
                        static_cast<const std::uint8_t*>(xcb_get_property_value(r.get())),
                        std::size_t(xcb_get_property_value_length(r.get())));
                    list =
                        x11::parseTargets(r->type, r->format, bytes, atoms_.targets).value_or(std::vector<Atom>{});
                }
            }
            // Deleted for late answers too, since the property would otherwise stay on the server
            // until the window is used again.
            xcb_delete_property(c_, n.requestor, atoms_.listProperty);
        }
        if (!current)  // the answer to a question given up
            return;
        // A refusal or an unreadable list gets here with an empty list and still counts as an
        // answer.
        questions_.done();
        answered(std::move(list));
    }

    void answered(std::vector<Atom> list)
    {
        {
            std::lock_guard lock(mutex_);
            listed_ = std::move(list);
            // Counts even when the list is the same as before, because lastListed() waits for a
            // new answer and not for a new content.
            ++answers_;
        }
        answered_.notify_all();
    }

    // Handles one event of the connection; true when the clipboard manager
    // has answered our hand-over.
    bool handle(xcb_generic_event_t* e)
    {
        const auto kind = e->response_type & 0x7f;
        // The extension's event number is only known at run time, so it cannot be a case below.
        // Errors arrive with type zero; the first test keeps them from passing for XFixes events
        // when the extension is absent, and they fall to the default case.
        if (fixesEvent_ && kind == fixesEvent_) {
            auto* f = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
            // Our own taking of the clipboard raises the event too, but calls for no question.
            if (f->selection == atoms_.clipboard && f->owner != window_)
                questions_.ownerChanged();
            return false;
        }
        switch (kind) {
        case XCB_SELECTION_REQUEST:
            onRequest(*reinterpret_cast<xcb_selection_request_event_t*>(e));
            break;
        case XCB_SELECTION_CLEAR: {
            auto* c = reinterpret_cast<xcb_selection_clear_event_t*>(e);
            std::lock_guard lock(mutex_);
            // A clear older than our latest taking of the clipboard is stale.
            if (c->selection == atoms_.clipboard && std::int32_t(c->time - offer_->since) >= 0) {
                Offer none;
                none.since = offer_->since;
                offer_ = std::make_shared<const Offer>(std::move(none));
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (p->state == XCB_PROPERTY_DELETE)
                onPropertyDeleted(*p);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            transfers_.dropRequestor(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
            break;
        case XCB_SELECTION_NOTIFY: {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            if (n->requestor == window_ && n->selection == atoms_.manager)
                return true;
            if (isListWindow(n->requestor) && n->selection == atoms_.clipboard && n->target == atoms_.targets)
                onList(*n);
            break;
        }
        default:
            break;
        }
        return false;
    }

    // Each pass handles at most one event and then does the upkeep, so a steady stream of requests
    // cannot hold back the timeouts. The wait ends at the earliest of a transfer's expiry, a
    // question's next check and one second.
    void serve()
    {
        while (!stopping_) {
            auto deadline = Clock::now() + std::chrono::seconds(1);
            if (const auto expiry = transfers_.nextExpiry())
                deadline = std::min(deadline, *expiry);
            if (const auto check = questions_.nextCheck())
                deadline = std::min(deadline, *check);
            if (xcb_generic_event_t* e = nextEvent(c_, deadline, wake_[0])) {
                handle(e);
                std::free(e);
            } else if (xcb_connection_has_error(c_)) {
                // Releases a menu that may be waiting for an answer before the thread ends for
                // good.
                answered({});
                return;
            } else {
                char buffer[64];
                // Several pokes collapse into one pass. The pipe is emptied before refreshWanted_
                // is read, and lastListed() sets the flag before it pokes, so the flag behind a
                // byte read here is seen below.
                while (::read(wake_[0], buffer, sizeof buffer) > 0) {
                }
            }
            const auto now = Clock::now();
            // Requestors that stopped taking pieces are dropped.
            transfers_.dropStalled(now);
            // Timeouts come first, so that a question given up in this pass can be followed by a
            // new one in the same pass.
            if (questions_.expired(now)) {
                questions_.done();
                answered({});  // a silent owner lists nothing
            }
            if (refreshWanted_.exchange(false))
                questions_.wanted();
            if (questions_.due(now))
                ask();
        }
    }

    xcb_connection_t* c_;
    xcb_window_t window_;
    const Atoms atoms_;
    const std::size_t chunk_;  // largest property written at once
    std::array<xcb_window_t, kListWindows> listWindows_{};
    std::uint8_t fixesEvent_ = 0;

    std::mutex mutex_;  // guards the offer and the last list
    std::shared_ptr<const Offer> offer_ = std::make_shared<const Offer>();
    std::vector<Atom> listed_;
    std::uint64_t answers_ = 0;
    std::condition_variable answered_;

    // The selection thread's alone.
    x11::Transfers transfers_;
    x11::ListQuestions questions_;

    // The thread polls and reads the first end, poke() writes to the second. Both are -1 before
    // start() and after stop(), which makes poke() do nothing.
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refreshWanted_{false};
    std::thread thread_;
};

namespace {

// Walks the server's screens up to the given number; null when there are not that many.
const xcb_screen_t* screenOf(xcb_connection_t* c, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

// The atoms both halves use, looked up once.
Atoms internAtoms(xcb_connection_t* c)
{
    Atoms atoms;
    atoms.clipboard = intern(c, "CLIPBOARD");
    atoms.targets = intern(c, "TARGETS");
    atoms.multiple = intern(c, "MULTIPLE");
    atoms.timestamp = intern(c, "TIMESTAMP");
    atoms.incr = intern(c, "INCR");
    atoms.transfer = intern(c, "TILVERO_SELECTION");
    atoms.clock = intern(c, "TILVERO_CLOCK");
    atoms.manager = intern(c, "CLIPBOARD_MANAGER");
    atoms.saveTargets = intern(c, "SAVE_TARGETS");
    atoms.saveProperty = intern(c, "TILVERO_SAVE_TARGETS");
    atoms.listProperty = intern(c, "TILVERO_TARGETS");
    return atoms;
}

}  // namespace

X11Selection::X11Selection(std::unique_ptr<Reader> reader, std::unique_ptr<Server> server)
    : reader_(std::move(reader)), server_(std::move(server))
{
}

std::unique_ptr<X11Selection> X11Selection::connect(int cancelFd)
{
    int screenNumber = 0;
    xcb_connection_t* readerConnection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object must be disconnected as
    // well. Until the Reader and Server below take over, every early return has to close the
    // connections by hand.
    if (xcb_connection_has_error(readerConnection)) {
        xcb_disconnect(readerConnection);
        return nullptr;
    }
    xcb_connection_t* serverConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(serverConnection)) {
        xcb_disconnect(serverConnection);
        xcb_disconnect(readerConnection);
        return nullptr;
    }
    const xcb_screen_t* readerScreen = screenOf(readerConnection, screenNumber);
    const xcb_screen_t* serverScreen = screenOf(serverConnection, screenNumber);
    if (!readerScreen || !serverScreen) {
        xcb_disconnect(serverConnection);
        xcb_disconnect(readerConnection);
        return nullptr;
    }
    // Atoms are the same for all clients of an X server, so those looked up on one connection are
    // valid on the other.
    const Atoms atoms = internAtoms(readerConnection);
    auto reader = std::make_unique<Reader>(readerConnection, makeWindow(readerConnection, readerScreen), atoms, cancelFd);
    auto server = std::make_unique<Server>(serverConnection, serverScreen, atoms);
    // The server flushed its own windows when it was built; the reader's window request is still
    // buffered at this point.
    xcb_flush(readerConnection);
    if (!server->start())
        return nullptr;
    return std::unique_ptr<X11Selection>(new X11Selection(std::move(reader), std::move(server)));
}

X11Selection::~X11Selection()
{
    // The order matters: handOver() handles events and touches the transfers without a lock, which
    // is only sound once the thread has been joined. The cancel descriptor cuts the manager's wait
    // short.
    server_->stop();
    server_->handOver(reader_->cancelFd());
}

// Such targets query or steer the owner instead of naming a data format; some, like DELETE, ask it
// to act. SAVE_TARGETS is addressed to a clipboard manager.
bool X11Selection::isProtocolTarget(const std::string& name)
{
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" ||
           name == "DELETE" || name == "INSERT_SELECTION" || name == "INSERT_PROPERTY";
}

bool X11Selection::ownsClipboard() { return server_->owning(); }

bool X11Selection::cancelled() const { return reader_->cancelled(); }

bool X11Selection::lastListed(const std::vector<std::string>& names) { return listed(names, true); }
bool X11Selection::listedBefore(const std::vector<std::string>& names) { return listed(names, false); }

bool X11Selection::listed(const std::vector<std::string>& names, bool askAgain)
{
    // Our own clipboard is answered by name from the offer, whichever of the two public calls was
    // made. Only for a foreign owner are the names turned into atoms and compared with the
    // thread's list.
    if (ownsClipboard()) {
        const auto offer = offered();
        return std::any_of(offer.begin(), offer.end(), [&](const SharedTarget& t) {
            return std::find(names.begin(), names.end(), t->name) != names.end();
        });
    }
    std::vector<xcb_atom_t> atoms;
    for (const std::string& name : names)
        atoms.push_back(reader_->atom(name));
    return askAgain ? server_->lastListed(atoms) : server_->listedBefore(atoms);
}

std::optional<std::vector<std::string>> X11Selection::targets(Clock::time_point deadline)
{
    if (ownsClipboard()) {
        std::vector<std::string> names;
        for (const SharedTarget& t : offered())
            names.push_back(t->name);
        return names;
    }
    const auto atoms = reader_->targets(deadline);
    if (!atoms)
        return std::nullopt;
    std::vector<std::string> names = reader_->names(*atoms);
    // names() gives an empty string for an atom whose name could not be fetched, which is of no
    // use to a caller.
    std::erase_if(names, [](const std::string& n) { return n.empty(); });
    return names;
}

// No value means that no list was obtained, which is different from false, where the owner
// answered and the name was not in its list. Unlike listed(), this asks the owner afresh and may
// wait until the deadline.
std::optional<bool> X11Selection::lists(const std::string& name, Clock::time_point deadline)
{
    if (ownsClipboard()) {
        const auto offer = offered();
        return std::any_of(offer.begin(), offer.end(), [&](const SharedTarget& t) { return t->name == name; });
    }
    const auto atoms = reader_->targets(deadline);
    if (!atoms)
        return std::nullopt;
    const xcb_atom_t atom = reader_->atom(name);
    return std::find(atoms->begin(), atoms->end(), atom) != atoms->end();
}

std::optional<SelectionTarget> X11Selection::read(const std::string& target, std::size_t limit,
                                                  Clock::time_point deadline, Selection selection)
{
    // Only the clipboard is offered by us, so the primary selection goes through the reader even
    // while we own the clipboard.
    if (selection == Selection::Clipboard && ownsClipboard()) {
        for (const SharedTarget& t : offered())
            if (t->name == target) {
                SelectionTarget out = *t;
                if (out.bytes.size() > limit)
                    out.bytes.resize(limit + 1);
                return out;
            }
        return std::nullopt;
    }
    const xcb_atom_t atom = reader_->atom(target);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    auto out = reader_->read(selection, atom, limit, deadline);
    // The reader fills in type, format and bytes but not the name, so the requested one is put in
    // here.
    if (out)
        out->name = target;
    return out;
}

std::vector<SharedTarget> X11Selection::offered() { return server_->current()->targets; }

// Replaces whatever was offered before. The atoms come from the reader's connection and so does
// the time, which the X server uses to order competing claims to the clipboard.
bool X11Selection::offer(std::vector<SharedTarget> targets)
{
    Server::Offer next;
    for (const SharedTarget& t : targets) {
        next.names.push_back(reader_->atom(t->name));
        // A target without a type of its own is written with its name as the type.
        next.types.push_back(reader_->atom(t->type.empty() ? t->name : t->type));
    }
    // Moved only now, because the loop above still reads the targets.
    next.targets = std::move(targets);
    next.since = reader_->serverTime();
    server_->take(std::move(next));
    // Claiming a selection brings no reply, and the X server ignores a claim older than the last
    // change of owner. The question goes out on the same connection after the claim, so its answer
    // shows whether the claim held.
    return server_->owning();
}

}  // namespace tilvero
