// A toolkit that accepts every call and does nothing, so a benchmark times
// the renderer alone.
#pragma once

#include "ui/platform.h"

namespace tilvero::bench {

// Gives fixed answers and keeps no record of calls, so calls may come in any order and each run
// meets the same replies. Steps that report success return true, which lets a caller carry on to
// its drawing, while questions and choices come back as no or as an empty result without waiting
// for a user. The platform owns one clipboard, which drops what is set and reports no data.
class NullClipboard final : public ClipboardPort {
public:
    // Two formats cannot be told apart by this id, but hasData and data ignore it.
    std::uint32_t registerFormat(std::string_view) override { return 1; }
    bool open() override { return true; }
    void close() override {}
    bool hasData(std::uint32_t) override { return false; }
    std::optional<std::vector<std::uint8_t>> data(std::uint32_t) override { return std::nullopt; }
    void setData(std::uint32_t, const std::vector<std::uint8_t>&) override {}
    void setData(std::span<const ClipboardItem>, std::span<const std::uint32_t>) override {}
};

class NullPlatform final : public Platform {
public:
    bool openMainWindow() override { return true; }
    void createControls(ControlGroup) override {}
    bool createMenu(int) override { return true; }
    void enableOverviewDrop() override {}
    bool openMapWindow() override { return true; }
    void focusOverview() override {}
    void setWindowTitle(int, const std::string&) override {}
    void setControlText(int, const std::string&) override {}
    void setTrackBarPosition(int, int) override {}
    void canvasUpdated(int) override {}
    void canvasUpdated(int, std::span<const CanvasRect>) override {}
    void resizeMapCanvas(int, int) override {}
    void showMapWindow() override {}
    void hideMapWindow() override {}
    void setMenuItemChecked(int, bool) override {}
    void setMenuItemEnabled(int, bool) override {}
    void showPopup(int) override {}
    // Default arguments follow the static type, so a call through Platform uses the default
    // declared there, not this one.
    void messageBox(std::string_view, std::string_view, std::string_view = {}) override {}
    bool askYesNo(std::string_view, std::string_view) override { return false; }
    FileChoice openRequester(const FileRequest&) override { return {}; }
    FileChoice saveRequester(const FileRequest&) override { return {}; }
    std::optional<Rgb> chooseColour() override { return std::nullopt; }
    std::optional<std::vector<std::uint8_t>> chooseMachineColours(Machine, std::span<const std::uint8_t>) override
    {
        return std::nullopt;
    }
    std::optional<std::uint8_t> chooseCellPen(CellColourModel, std::uint8_t, CharView,
                                              std::span<const std::uint8_t>) override
    {
        return std::nullopt;
    }
    // The reference is to a member, so it must not outlive this platform.
    ClipboardPort& clipboard() override { return clipboard_; }
    // True for any surface: a caller that draws only on success still does the work being timed.
    bool beginDrawing(Surface) override { return true; }
    bool escapeHeld() override { return false; }
    void quit() override {}

private:
    NullClipboard clipboard_;
};

}  // namespace tilvero::bench
