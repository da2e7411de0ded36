// Turns the events of the main loop into undo steps: a snapshot of the
// glyphs and the map before an event, the difference recorded after it. A
// stroke (button down to the last button up on the pixel editor or the map)
// keeps its snapshot open over all its events and becomes one step; so does
// a run of typing on the map, until an arrow, a click or a command.
#pragma once

#include "core/editor_state.h"
#include "core/history.h"

#include <memory>

namespace tilvero {

struct EditorEvent;

class UndoRecorder {
public:
    // Around every event the main loop hands on.
    void beforeEvent(const EditorEvent& event, const EditorState& state);
    void afterEvent(const EditorEvent& event, const EditorState& state);
    // Ends an open stroke; records it when it changed something.
    void closeStroke(const EditorState& state);

    bool strokeOpen() const { return open_ && strokeGadget_ >= 0; }
    History& history() { return history_; }
    const History& history() const { return history_; }

private:
    void commit(const EditorState& state);

    History history_;
    // Made at the first step: a session that changes nothing never needs it.
    std::unique_ptr<DataSnapshot> before_;
    bool open_ = false;      // before_ holds the data at the start of the open step
    int strokeGadget_ = -1;  // the canvas of the open stroke, or a run of typing; -1: the step is one event
    int depth_ = 0;          // events handed on from inside an event belong to it
};

}  // namespace tilvero
