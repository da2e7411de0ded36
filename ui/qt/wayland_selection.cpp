#include "ui/qt/wayland_selection.h"

#ifdef TILVERO_WAYLAND
#include <QClipboard>
#include <QGuiApplication>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// Qt's Wayland connection: public from Qt 6.5 on (where QtGui was built
// with Wayland), through the platform's native interface before.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(wayland)
#define TILVERO_QT_WAYLAND_APPLICATION
#endif
#endif
#if !defined(TILVERO_QT_WAYLAND_APPLICATION) && defined(TILVERO_QT_PRIVATE)
#include <qpa/qplatformnativeinterface.h>
#endif
#endif

namespace tilvero {

#ifdef TILVERO_WAYLAND
namespace {

using wayland::OfferTypes;
using wayland::ReadEnd;

// What the editor knows of Qt's data devices and offers. Qt dispatches
// their events on the GUI thread; the lock covers listeners set from
// Qt's other threads.
struct Tap {
    std::mutex mutex;
    // Qt's own listeners, which every event is handed on to.
    const wl_data_device_listener* device = nullptr;
    const wl_data_offer_listener* offer = nullptr;
    // Offers announced whose types are still coming in; a few at most (a
    // drag's offer is dropped from here on entering).
    std::vector<std::pair<wl_data_offer*, OfferTypes>> announced;
    // A data device's selection: Qt's offer, the QMimeData Qt shows for it,
    // and its types. Qt may let the offer go on its own (when none of its
    // windows is active): the QMimeData the clipboard shows then differs,
    // and the offer is not touched again.
    struct Selection {
        wl_data_device* device;
        wl_data_offer* offer;
        const QMimeData* mime;
        std::vector<std::string> types;
    };
    std::vector<Selection> selections;  // the latest last
};

Tap& tap()
{
    static Tap t;
    return t;
}

// libwayland-client comes with Qt's Wayland plugin: the editor takes the
// calls it makes from the library already loaded, and on X11 loads none.
struct Library {
    int (*addListener)(wl_proxy*, void (**)(void), void*) = nullptr;
    const char* (*className)(wl_proxy*) = nullptr;
    std::uint32_t (*version)(wl_proxy*) = nullptr;
    wl_proxy* (*marshal)(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t, std::uint32_t, ...) = nullptr;
    int (*flush)(wl_display*) = nullptr;
    int (*fd)(wl_display*) = nullptr;
    bool complete = false;  // every call there: the editor reads offers itself
};

const Library& library()
{
    static const Library loaded = [] {
        Library l;
        void* handle = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
        const auto take = [handle](auto& function, const char* name) {
            void* found = handle ? ::dlsym(handle, name) : nullptr;
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(found);
            return found != nullptr;
        };
        // Qt's listeners go on whatever else is missing.
        if (!take(l.addListener, "wl_proxy_add_listener"))
            l.addListener = reinterpret_cast<decltype(l.addListener)>(::dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
        l.complete = l.addListener && take(l.className, "wl_proxy_get_class") &&
                     take(l.version, "wl_proxy_get_version") && take(l.marshal, "wl_proxy_marshal_flags") &&
                     take(l.flush, "wl_display_flush") && take(l.fd, "wl_display_get_fd");
        return l;
    }();
    return loaded;
}

constexpr std::size_t kAnnouncedLimit = 8;

void deviceDataOffer(void* data, wl_data_device* device, wl_data_offer* offer)
{
    tap().device->data_offer(data, device, offer);
}

void deviceEnter(void* data, wl_data_device* device, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                 wl_fixed_t y, wl_data_offer* offer)
{
    {
        const std::lock_guard lock(tap().mutex);
        std::erase_if(tap().announced, [&](const auto& a) { return a.first == offer; });
    }
    tap().device->enter(data, device, serial, surface, x, y, offer);
}

void deviceLeave(void* data, wl_data_device* device) { tap().device->leave(data, device); }

void deviceMotion(void* data, wl_data_device* device, std::uint32_t time, wl_fixed_t x, wl_fixed_t y)
{
    tap().device->motion(data, device, time, x, y);
}

void deviceDrop(void* data, wl_data_device* device) { tap().device->drop(data, device); }

void deviceSelection(void* data, wl_data_device* device, wl_data_offer* offer)
{
    Tap& t = tap();
    OfferTypes types;
    {
        const std::lock_guard lock(t.mutex);
        for (auto& [announced, list] : t.announced) {
            if (announced == offer)
                types = std::move(list);
        }
        t.announced.clear();
    }
    // Qt lets its previous offer go here and takes this one.
    t.device->selection(data, device, offer);
    const QClipboard* clipboard = offer ? QGuiApplication::clipboard() : nullptr;
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    const std::lock_guard lock(t.mutex);
    std::erase_if(t.selections, [&](const Tap::Selection& s) { return s.device == device; });
    // Qt's clipboard shows one seat's offer: another seat's is not this one.
    for (const Tap::Selection& s : t.selections) {
        if (s.mime == mime)
            mime = nullptr;
    }
    if (offer && mime)
        t.selections.push_back({device, offer, mime, types.list()});
}

const wl_data_device_listener kDeviceListener = {deviceDataOffer, deviceEnter,     deviceLeave,
                                                 deviceMotion,    deviceDrop, deviceSelection};

void offerOffer(void* data, wl_data_offer* offer, const char* type)
{
    {
        const std::lock_guard lock(tap().mutex);
        for (auto& [announced, list] : tap().announced) {
            if (announced == offer && type)
                list.add(type);
        }
    }
    tap().offer->offer(data, offer, type);
}

void offerSourceActions(void* data, wl_data_offer* offer, std::uint32_t actions)
{
    tap().offer->source_actions(data, offer, actions);
}

void offerAction(void* data, wl_data_offer* offer, std::uint32_t action) { tap().offer->action(data, offer, action); }

const wl_data_offer_listener kOfferListener = {offerOffer, offerSourceActions, offerAction};

// The listener that goes on the proxy: ours in front of Qt's for data
// devices and offers of the versions our tables cover, the given one for
// everything else.
void (**tapped(wl_proxy* proxy, void (**implementation)(void)))(void)
{
    const Library& wl = library();
    if (!wl.complete)
        return implementation;
    const char* name = wl.className(proxy);
    const bool device = std::strcmp(name, "wl_data_device") == 0;
    const bool offer = !device && std::strcmp(name, "wl_data_offer") == 0;
    if ((!device && !offer) || wl.version(proxy) > 3)
        return implementation;
    Tap& t = tap();
    const std::lock_guard lock(t.mutex);
    if (device) {
        const auto* qt = reinterpret_cast<const wl_data_device_listener*>(implementation);
        if (t.device && t.device != qt)
            return implementation;
        t.device = qt;
        return reinterpret_cast<void (**)(void)>(const_cast<wl_data_device_listener*>(&kDeviceListener));
    }
    const auto* qt = reinterpret_cast<const wl_data_offer_listener*>(implementation);
    if (t.offer && t.offer != qt)
        return implementation;
    t.offer = qt;
    if (t.announced.size() >= kAnnouncedLimit)
        t.announced.erase(t.announced.begin());
    t.announced.emplace_back(reinterpret_cast<wl_data_offer*>(proxy), OfferTypes{});
    return reinterpret_cast<void (**)(void)>(const_cast<wl_data_offer_listener*>(&kOfferListener));
}

wl_display* qtDisplay()
{
#if defined(TILVERO_QT_WAYLAND_APPLICATION)
    auto* app = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
    return app ? app->display() : nullptr;
#elif defined(TILVERO_QT_PRIVATE)
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
#else
    return nullptr;
#endif
}

}  // namespace
}  // namespace tilvero

// Qt's Wayland plugin sets every listener through this entry point of
// libwayland-client; the editor's binary exports its own, which looks at
// the proxy and hands the call on to the library's.
extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data)
{
    const auto add = tilvero::library().addListener;
    if (!add)
        return -1;
    return add(proxy, proxy && implementation ? tilvero::tapped(proxy, implementation) : implementation, data);
}

namespace tilvero {

namespace {

struct Current {
    wl_data_offer* offer;
    std::vector<std::string> types;
};

// Qt's offer for the clipboard as the clipboard shows it now; nothing when
// the clipboard is the editor's own or shows no offer of Qt's.
std::optional<Current> currentOffer()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || clipboard->ownsClipboard())
        return std::nullopt;
    const QMimeData* mime = clipboard->mimeData();
    Tap& t = tap();
    const std::lock_guard lock(t.mutex);
    for (auto s = t.selections.rbegin(); s != t.selections.rend(); ++s) {
        if (mime && s->mime == mime)
            return Current{s->offer, s->types};
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<WaylandSelection> WaylandSelection::connect(int cancelFd)
{
    if (!QGuiApplication::platformName().startsWith(u"wayland"))
        return nullptr;
    wl_display* display = qtDisplay();
    if (!display || !library().complete)
        return nullptr;
    {
        const std::lock_guard lock(tap().mutex);
        if (!tap().device)
            return nullptr;
    }
    return std::unique_ptr<WaylandSelection>(new WaylandSelection(display, cancelFd));
}

WaylandSelection::WaylandSelection(wl_display* display, int cancelFd) : display_(display), cancelFd_(cancelFd) {}
WaylandSelection::~WaylandSelection() = default;

bool WaylandSelection::cancelled() const { return wayland::readableNow(cancelFd_); }

std::optional<std::vector<std::string>> WaylandSelection::types() const
{
    auto current = currentOffer();
    if (!current)
        return std::nullopt;
    return std::move(current->types);
}

WaylandSelection::Read WaylandSelection::read(const std::string& type, std::size_t limit,
                                              Clock::time_point deadline) const
{
    const auto current = currentOffer();
    if (!current)
        return {ReadEnd::Failed, {}};
    if (cancelled())
        return {ReadEnd::Cancelled, {}};
    // The owner gets the write end as it is, blocking; only the editor's
    // end waits no longer than the deadline.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {ReadEnd::Failed, {}};
    ::fcntl(pipe[0], F_SETFL, ::fcntl(pipe[0], F_GETFL) | O_NONBLOCK);
    // wl_data_offer.receive(type, fd); the request goes out now: Qt flushes
    // only once its event loop runs.
    const Library& wl = library();
    auto* proxy = reinterpret_cast<wl_proxy*>(current->offer);
    wl.marshal(proxy, WL_DATA_OFFER_RECEIVE, nullptr, wl.version(proxy), 0, type.c_str(), pipe[1]);
    ::close(pipe[1]);
    ReadEnd sent = ReadEnd::Whole;
    while (wl.flush(display_) < 0) {
        if (errno != EAGAIN) {
            sent = ReadEnd::Failed;
            break;
        }
        pollfd fds[2] = {{wl.fd(display_), POLLOUT, 0}, {cancelFd_, POLLIN, 0}};
        const int wait = wayland::msUntil(deadline);
        if (wait == 0) {
            sent = ReadEnd::Late;
            break;
        }
        if (::poll(fds, cancelFd_ >= 0 ? 2 : 1, wait) > 0 && (fds[1].revents & POLLIN)) {
            sent = ReadEnd::Cancelled;
            break;
        }
    }
    if (sent != ReadEnd::Whole) {
        ::close(pipe[0]);
        return {sent, {}};
    }
    // Room for the whole limit, touched only as far as the owner writes;
    // given back in place once the size is known.
    QByteArray bytes(qsizetype(limit), Qt::Uninitialized);
    const wayland::PipeRead got = wayland::readPipe(pipe[0], {bytes.data(), limit}, deadline, cancelFd_);
    ::close(pipe[0]);
    if (got.end != ReadEnd::Whole)
        return {got.end, {}};
    bytes.truncate(qsizetype(got.size));
    bytes.squeeze();
    return {ReadEnd::Whole, std::move(bytes)};
}

std::optional<QString> WaylandSelection::readText(Clock::time_point deadline, std::size_t limit) const
{
    const auto listed = types();
    const auto type = listed ? wayland::textType(*listed) : std::nullopt;
    if (!type)
        return std::nullopt;
    const Read text = read(*type, limit, deadline);
    if (text.end != ReadEnd::Whole)
        return std::nullopt;
    return *type == "STRING" ? QString::fromLatin1(text.bytes) : QString::fromUtf8(text.bytes);
}

#else  // built without libwayland-client: Qt reads the clipboard

std::unique_ptr<WaylandSelection> WaylandSelection::connect(int) { return nullptr; }
WaylandSelection::WaylandSelection(wl_display* display, int cancelFd) : display_(display), cancelFd_(cancelFd) {}
WaylandSelection::~WaylandSelection() = default;
bool WaylandSelection::cancelled() const { return false; }
std::optional<std::vector<std::string>> WaylandSelection::types() const { return std::nullopt; }
WaylandSelection::Read WaylandSelection::read(const std::string&, std::size_t, Clock::time_point) const
{
    return {wayland::ReadEnd::Failed, {}};
}
std::optional<QString> WaylandSelection::readText(Clock::time_point, std::size_t) const { return std::nullopt; }

#endif

}  // namespace tilvero
