#include "ui/undo_recorder.h"

#include "ui/commands.h"
#include "ui/editor.h"
#include "ui/platform.h"

namespace tilvero {
namespace {

enum class Role {
    Step,         // one event, one step (or none when it changed nothing)
    Stroke,       // a press, or a movement with a button held, on a painting canvas
    StrokeEnd,    // the release of its last button
    StrokeAside,  // any other event of that canvas: a stroke stays open over it
    Passive,      // records nothing (a hover, a close, a key that only moves
                  // the cursor, a command whose row says so): ends a
                  // stroke, takes no snapshot; a run of typing goes on over
                  // it, unless it is a command
    Typing,       // a key typed on the map: opens a run of typing or goes on with it
    CursorMove,   // an arrow on the map: ends a run of typing, takes no snapshot
};

// The open step is a run of typing: it stays open like a stroke.
constexpr int kTypingRun = 1 << 20;

bool textCursorKey(int key) { return key == VkLeft || key == VkRight || key == VkUp || key == VkDown; }

bool paintingCanvas(int gadget) { return gadget == EditorCanvasGadget || gadget == MapCanvasGadget; }

Role roleOf(const EditorEvent& e)
{
    if (e.kind == EditorEvent::Kind::Menu) {
        const Command* command = findCommand(e.target);
        return command && command->records == Records::Step ? Role::Step : Role::Passive;
    }
    if (e.kind == EditorEvent::Kind::Close || e.kind == EditorEvent::Kind::Other)
        return Role::Passive;
    if (e.kind == EditorEvent::Kind::Typing)
        return textCursorKey(e.key) ? Role::CursorMove : Role::Typing;
    if (e.kind != EditorEvent::Kind::Control)
        return Role::Step;
    if (e.target == OverviewCanvasGadget)  // only a released key (Insert, Delete) or a drop edits glyphs
        return e.type == EvKeyUp || e.type == EvLeftUp ? Role::Step : Role::Passive;
    if (!paintingCanvas(e.target))
        return e.target >= ShiftLeftButtonGadget && e.target <= ShiftDownButtonGadget ? Role::Step : Role::Passive;
    switch (e.type) {
    case EvLeftDown:
    case EvRightDown:
    case EvMiddleDown:
    case EvLeftDoubleClick:
    case EvRightDoubleClick: return Role::Stroke;
    // A movement without a button also ends a stroke whose release was lost.
    case EvPointerMove: return e.buttons & (LeftButtonBit | RightButtonBit | MiddleButtonBit) ? Role::Stroke : Role::Passive;
    case EvLeftUp:
    case EvRightUp:
    case EvMiddleUp:
        return e.buttons & (LeftButtonBit | RightButtonBit | MiddleButtonBit) ? Role::StrokeAside : Role::StrokeEnd;
    default: return Role::StrokeAside;
    }
}

}  // namespace

void UndoRecorder::beforeEvent(const EditorEvent& event, const EditorState& state)
{
    if (depth_++ > 0)
        return;
    const Role role = roleOf(event);
    const bool sameCanvas = event.kind == EditorEvent::Kind::Control && event.target == strokeGadget_;
    const bool typingRun = open_ && strokeGadget_ == kTypingRun;
    const bool continues = (sameCanvas && (role == Role::Stroke || role == Role::StrokeEnd || role == Role::StrokeAside)) ||
                           (typingRun && (role == Role::Typing ||
                                          (role == Role::Passive && event.kind != EditorEvent::Kind::Menu)));
    if (open_ && !continues)
        commit(state);
    if (open_ || role == Role::Passive || role == Role::CursorMove)
        return;
    if (role == Role::StrokeEnd || role == Role::StrokeAside)
        return;  // no stroke to end, and nothing these events do changes data
    if (!before_)
        before_ = std::make_unique<DataSnapshot>();
    before_->take(state);
    open_ = true;
    strokeGadget_ = role == Role::Stroke ? event.target : role == Role::Typing ? kTypingRun : -1;
}

void UndoRecorder::afterEvent(const EditorEvent& event, const EditorState& state)
{
    if (--depth_ > 0 || !open_)
        return;
    if (strokeGadget_ >= 0 && roleOf(event) != Role::StrokeEnd)
        return;
    commit(state);
}

void UndoRecorder::closeStroke(const EditorState& state)
{
    if (open_ && depth_ == 0)
        commit(state);
}

void UndoRecorder::commit(const EditorState& state)
{
    history_.record(*before_, state);
    open_ = false;
    strokeGadget_ = -1;
}

}  // namespace tilvero
