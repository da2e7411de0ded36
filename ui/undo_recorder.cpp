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
                  // stroke, takes no snapshot
};

bool paintingCanvas(int gadget) { return gadget == EditorCanvasGadget || gadget == MapCanvasGadget; }

Role roleOf(const EditorEvent& e)
{
    if (e.kind == EditorEvent::Kind::Menu) {
        const Command* command = findCommand(e.target);
        return command && command->records == Records::Step ? Role::Step : Role::Passive;
    }
    if (e.kind == EditorEvent::Kind::Close || e.kind == EditorEvent::Kind::Other)
        return Role::Passive;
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
    const bool continues = sameCanvas && (role == Role::Stroke || role == Role::StrokeEnd || role == Role::StrokeAside);
    if (open_ && !continues)
        commit(state);
    if (open_ || role == Role::Passive)
        return;
    if (role == Role::StrokeEnd || role == Role::StrokeAside)
        return;  // no stroke to end, and nothing these events do changes data
    before_.take(state);
    open_ = true;
    strokeGadget_ = role == Role::Stroke ? event.target : -1;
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
    history_.record(before_, state);
    open_ = false;
    strokeGadget_ = -1;
}

}  // namespace tilvero
