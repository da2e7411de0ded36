#include "ui/qt/front_window.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ui/qt/windows.h"

namespace tilvero {
namespace {

// A window manager answers a raise within a few milliseconds; one that
// ignores it costs the popup no more than this.
constexpr int kRaiseWaitMs = 200;

// A reply, or nothing on an error: taken here, an error (a window another
// program destroyed meanwhile) would reach the toolkit's error log.
template <class T, class Cookie>
std::unique_ptr<T, decltype(&std::free)> ask(xcb_connection_t* c, Cookie cookie,
                                             T* (*replyOf)(xcb_connection_t*, Cookie, xcb_generic_error_t**))
{
    xcb_generic_error_t* error = nullptr;
    T* r = replyOf(c, cookie, &error);
    std::free(error);
    return {r, &std::free};
}

struct Box {
    int x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

Box outerBox(const xcb_get_geometry_reply_t& g)
{
    const int border = 2 * g.border_width;
    return {g.x, g.y, g.x + g.width + border, g.y + g.height + border};
}

enum class Front { Yes, No, Unknown };

// Whether a mapped window stacked above the window's frame (its ancestor
// just below the root) overlaps it.
Front inFront(xcb_connection_t* c, xcb_window_t w)
{
    xcb_window_t root = XCB_NONE;
    for (;;) {
        auto t = ask(c, xcb_query_tree(c, w), xcb_query_tree_reply);
        if (!t)
            return Front::Unknown;
        root = t->root;
        if (t->parent == root || t->parent == XCB_NONE)
            break;
        w = t->parent;
    }
    auto frame = ask(c, xcb_get_geometry(c, w), xcb_get_geometry_reply);
    auto tree = ask(c, xcb_query_tree(c, root), xcb_query_tree_reply);
    if (!frame || !tree)
        return Front::Unknown;
    const Box box = outerBox(*frame);
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int at = 0;
    while (at < count && children[at] != w)
        ++at;
    if (at == count)
        return Front::Unknown;
    // Asked all at once: one round trip for the windows above, not one each.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = at + 1; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, children[i]));
        geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    Front front = Front::Yes;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        auto a = ask(c, attributes[i], xcb_get_window_attributes_reply);
        auto g = ask(c, geometries[i], xcb_get_geometry_reply);
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        if (box.overlaps(outerBox(*g)))
            front = Front::No;
    }
    return front;
}

}  // namespace

void bringToFront(QWidget* window)
{
    auto* x11 = onWayland() ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    const xcb_window_t w = c ? static_cast<xcb_window_t>(window->winId()) : XCB_NONE;
    if (!c || inFront(c, w) != Front::Yes) {
        window->raise();
        if (c) {
            const QDeadlineTimer deadline(kRaiseWaitMs);
            while (inFront(c, w) == Front::No && !deadline.hasExpired())
                QThread::msleep(2);
        }
    }
    if (!window->isActiveWindow())
        window->activateWindow();
}

}  // namespace tilvero
