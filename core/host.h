// What the core and the file operations need from the rest of the editor:
// the user's answers and the clipboard (UserPort), the display rules and the
// controls that show state (EditorHost). The editor implements them; tests
// stand in for them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tilvero {

// A modal file requester. patterns is a list of labels and patterns in turn,
// separated by '|'. An empty path in the answer means the user cancelled.
struct FileRequest {
    std::string title;
    std::string defaultPath;
    std::string patterns;
};

struct FileChoice {
    std::string path;
    int patternIndex = 0;
};

// A block of one copy in several formats.
struct ClipboardItem {
    std::uint32_t format;
    std::vector<std::uint8_t> bytes;
};

// The system clipboard as the editor's formats need it. Formats are
// registered by name (a MIME type); 0 is never a valid identifier.
class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    virtual std::uint32_t registerFormat(std::string_view name) = 0;  // 0 on failure
    virtual bool open() = 0;
    virtual void close() = 0;
    // Whether a block is offered under the format; asks for the list of
    // formats only, never for the data, which another program may make large.
    virtual bool hasData(std::uint32_t format) = 0;
    // The same from the last look at that list: asks the owner nothing new,
    // for more formats right after hasData.
    virtual bool hadData(std::uint32_t format) { return hasData(format); }
    // The block stored under the format, or nothing when there is none.
    virtual std::optional<std::vector<std::uint8_t>> data(std::uint32_t format) = 0;
    // Stores the block beside what other programs placed there under other
    // formats; an earlier block under the same format is replaced.
    virtual void setData(std::uint32_t format, const std::vector<std::uint8_t>& bytes) = 0;
    // One copy in several formats: each block replaces an earlier one under
    // its format and the formats `withdrawn` go; what other programs placed
    // there under other formats stays, but for their text where the copy
    // holds text and their pictures where it holds a picture (formats named
    // text/... and image/...), which would otherwise be offered beside it.
    virtual void setData(std::span<const ClipboardItem> items, std::span<const std::uint32_t> withdrawn) = 0;
};

// The names the editor registers its formats under.
inline constexpr std::string_view kTextFormatName = "text/plain;charset=utf-8";
inline constexpr std::string_view kPictureFormatName = "image/png";

// The modal exchanges with the user and the clipboard: the one port the core,
// the file operations and the toolkit layer share. The editor hands its calls
// on to the toolkit; tests answer from scripts.
class UserPort {
public:
    virtual ~UserPort() = default;

    // text is in the editor's 8-bit character set; path, shown right after
    // it, is a file name in the system's bytes.
    virtual void messageBox(std::string_view title, std::string_view text, std::string_view path = {}) = 0;
    virtual bool askYesNo(std::string_view title, std::string_view text) = 0;
    virtual FileChoice openRequester(const FileRequest& request) = 0;
    virtual FileChoice saveRequester(const FileRequest& request) = 0;

    virtual ClipboardPort& clipboard() = 0;

    // The loaders call this after they took a file's size and before they
    // open it to read. Another program may change the file in between; tests
    // do it here. Nothing happens in the editor.
    virtual void betweenSizeAndRead() {}
};

class EditorHost : public UserPort {
public:
    // Display rules: every glyph change ends in refreshCharset, every map
    // change in redrawMap, every track bar change in updateRangeLabels.
    virtual void refreshCharset() = 0;
    virtual void redrawMap() = 0;
    virtual void updateRangeLabels() = 0;

    // Controls that show editor state: called after the core changed it.
    virtual void showRangeTrackBars() = 0;  // rangeBegin / rangeEnd
    virtual void showDragMode() = 0;        // the two drag-mode marks
    virtual void showMapGrid() = 0;         // the "Grid on map" check mark
    virtual void showTextMachine() {}       // the mark of the machine typing writes for
    // MapCanvas at (0,0) sized 16*mapWidth x 16*mapHeight, the map window's
    // client area fitted to it in place, the map redrawn, the window shown
    // and activated. Does nothing when the map window is absent.
    virtual void showMapSize() = 0;
    // The "Cell colours" check mark, after cellColoursShown changed.
    virtual void showCellColours() {}
    // A character typed on the map that the current machine's set lacks:
    // nothing was written; the user hears or sees that.
    virtual void refuseCharacter(char32_t) {}
    // A block command that cannot be carried out: nothing changed; the user
    // hears or sees that.
    virtual void refuseBlock() {}
};

}  // namespace tilvero
