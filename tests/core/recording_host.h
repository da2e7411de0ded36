// A FakeHost that also keeps the order of the display calls, for the
// operations whose calls must follow one another.
#pragma once

#include <string>
#include <vector>

#include "tests/support/fake_host.h"

namespace tilvero::testing {

class RecordingHost : public FakeHost {
public:
    void refreshCharset() override { calls.push_back("refresh"); FakeHost::refreshCharset(); }
    void redrawMap() override { calls.push_back("redraw"); FakeHost::redrawMap(); }
    void updateRangeLabels() override { calls.push_back("labels"); FakeHost::updateRangeLabels(); }
    void showRangeTrackBars() override { calls.push_back("trackbars"); FakeHost::showRangeTrackBars(); }
    void showDragMode() override { calls.push_back("dragmode"); FakeHost::showDragMode(); }
    void showMapGrid() override { calls.push_back("grid"); FakeHost::showMapGrid(); }
    void showMapSize() override { calls.push_back("mapsize"); FakeHost::showMapSize(); }

    std::vector<std::string> calls;
};

}  // namespace tilvero::testing
