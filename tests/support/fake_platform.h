// A scripted stand-in for the windowing toolkit, so the editor's whole event
// path can run without a display.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fake_host.h"
#include "ui/platform.h"

namespace tilvero::testing {

// Stands in for the toolkit by splitting its state in two: a test sets the script members before
// acting and reads the record members afterwards. Messages, questions, file requesters and the
// clipboard come from the base class.
class FakePlatform : public ScriptedUser<Platform> {
public:
    // The call is logged before the scripted result is returned, so a failed opening still shows
    // in the order of calls.
    bool openMainWindow() override { calls.push_back("openMainWindow"); return mainWindowOpens; }
    void createControls(ControlGroup group) override
    {
        // Any group other than Range is logged as Editing.
        calls.push_back(group == ControlGroup::Range ? "createControls:Range" : "createControls:Editing");
    }
    bool createMenu(int menu) override
    {
        calls.push_back("createMenu:" + std::to_string(menu));
        // Succeeds unless the test listed this menu as failing.
        return !failingMenus.count(menu);
    }
    void enableOverviewDrop() override { calls.push_back("enableOverviewDrop"); }
    bool openMapWindow() override { calls.push_back("openMapWindow"); return mapWindowOpens; }
    void focusOverview() override { calls.push_back("focusOverview"); }

    void setWindowTitle(int window, const std::string& text) override { titles[window] = text; }
    void setControlText(int gadget, const std::string& text) override { texts[gadget] = text; }
    void setTrackBarPosition(int gadget, int value) override { trackBars[gadget] = value; }
    void canvasUpdated(int gadget) override
    {
        ++canvasUpdates[gadget];
        // The counter above runs whether or not logging is on; the log adds the order of the
        // updates and their extent.
        if (logCanvasUpdates)
            canvasUpdateLog.push_back({gadget, true, {}});
    }
    void canvasUpdated(int gadget, std::span<const CanvasRect> parts) override
    {
        ++canvasUpdates[gadget];
        // The rectangles are copied because a span does not own them and the caller's storage may
        // be gone when the test looks.
        if (logCanvasUpdates)
            canvasUpdateLog.push_back({gadget, false, {parts.begin(), parts.end()}});
    }
    void resizeMapCanvas(int width, int height) override { mapCanvasSize = {width, height}; }
    void showMapWindow() override { mapWindowShown = true; ++mapWindowShows; }
    // Hiding leaves the count of shows alone: show, hide, show ends with the window shown and a
    // count of 2.
    void hideMapWindow() override { mapWindowShown = false; }

    void setMenuItemChecked(int commandId, bool checked) override { menuChecked[commandId] = checked; }
    // Only the latest state of each item is kept, and an item never set has no entry, so looking
    // it up with at() throws.
    void setMenuItemEnabled(int commandId, bool enabled) override { menuEnabled[commandId] = enabled; }
    void showPopup(int menu) override { popups.push_back(menu); }

    std::optional<Rgb> chooseColour() override;
    std::optional<std::vector<std::uint8_t>> chooseMachineColours(Machine machine,
                                                                 std::span<const std::uint8_t> current) override;
    std::optional<std::uint8_t> chooseCellPen(CellColourModel model, std::uint8_t current, CharView,
                                              std::span<const std::uint8_t>) override
    {
        // Recorded before the answer is taken, so a cancelled request is still seen. The view and
        // the byte span are left out of the record.
        penRequests.push_back({model, current});
        return takeAnswer(penAnswers);
    }

    bool beginDrawing(Surface surface) override { return !failingSurfaces.count(surface); }
    bool escapeHeld() override { return escape; }
    void beep() override { ++beeps; }
    // Just raises a flag and returns, so the caller's code after it still runs.
    void quit() override { quitCalled = true; }

    // Script
    bool mainWindowOpens = true;
    bool mapWindowOpens = true;
    std::set<int> failingMenus;
    std::set<Surface> failingSurfaces;
    bool escape = false;
    std::deque<std::optional<Rgb>> colourAnswers;  // empty: cancelled
    std::deque<std::optional<std::vector<std::uint8_t>>> machineColourAnswers;  // empty: cancelled
    // An empty optional in the queue cancels one request and leaves the later answers in place:
    // with {nullopt, 5} the first request is cancelled and the second yields 5.
    std::deque<std::optional<std::uint8_t>> penAnswers;                          // empty: cancelled

    // Record
    std::vector<std::string> calls;
    std::map<int, std::string> titles;
    int beeps = 0;
    std::map<int, std::string> texts;
    std::map<int, int> trackBars;
    std::map<int, int> canvasUpdates;  // either kind of update, by gadget
    struct CanvasUpdate {
        int gadget;
        bool whole;
        std::vector<CanvasRect> parts;  // when not whole
    };
    bool logCanvasUpdates = false;  // off by default, so long runs stay flat
    std::vector<CanvasUpdate> canvasUpdateLog;
    // Holds this size until the first resize call replaces it.
    std::pair<int, int> mapCanvasSize{1280, 800};
    bool mapWindowShown = false;
    int mapWindowShows = 0;
    std::map<int, bool> menuChecked;
    std::map<int, bool> menuEnabled;
    std::vector<int> popups;
    int colourRequests = 0;
    struct MachineColourRequest {
        Machine machine;
        std::vector<std::uint8_t> current;
        friend bool operator==(const MachineColourRequest&, const MachineColourRequest&) = default;
    };
    std::vector<MachineColourRequest> machineColourRequests;
    std::vector<std::pair<CellColourModel, std::uint8_t>> penRequests;
    bool quitCalled = false;
};

}  // namespace tilvero::testing
