/*
 * Keeps undo and redo steps as byte differences between a snapshot taken before an edit and the
 * state after it. Glyphs, map, colours and a few settings count as one long row of bytes, and a
 * step is a list of changed runs with their old and new bytes. The caller takes a DataSnapshot,
 * edits the state, then passes both to record, which encodes the runs and appends them to a chain
 * of blocks. A cursor of block and offset parts the steps to undo from those to redo; undo and
 * redo play the step beside it and move it across.
 */
#include "core/history.h"

#include <algorithm>
#include <cstring>

namespace tilvero {
namespace {

// Steps are packed into blocks of this size (some five thousand one-pixel
// strokes, or one of the largest steps of about 37 KB); a block is cut to
// what it holds once the next one is begun.
constexpr std::size_t kBlockBytes = std::size_t(64) << 10;
// Each step is framed by its payload length before and after it, so the
// history can be walked both ways.
constexpr std::size_t kFrameBytes = 2 * sizeof(std::uint32_t);

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes AC 02, and
// getVarint reads 2C + (2 << 7) = 300 back. Values below 128 take a single byte.
void putVarint(std::vector<std::uint8_t>& out, std::size_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// Takes the pointer by reference and leaves it just past the number, which is how applyPayload
// steps through a payload.
std::size_t getVarint(const std::uint8_t*& p)
{
    std::size_t v = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = *p++;
        v |= std::size_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
    }
}

// Steps lie at any byte offset, so the length is copied out rather than read through a cast
// pointer that might be misaligned.
std::uint32_t loadLength(const std::uint8_t* at)
{
    std::uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

std::uint8_t planeByte(std::int32_t cell, int plane)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(cell) >> (8 * plane));
}

// Writes len bytes of the data row, starting at pos, into the state.
// The map size as the bytes past the data row.
void sizeBytes(std::int32_t width, std::int32_t height, std::uint8_t out[kSizeBytes])
{
    // Width first, then height, each in the machine's own byte order. writeData and encode both
    // use this layout, so the two must agree.
    std::memcpy(out, &width, sizeof width);
    std::memcpy(out + sizeof width, &height, sizeof height);
}

void writeData(EditorState& state, std::size_t pos, const std::uint8_t* src, std::size_t len, DataChange& change)
{
    // A run may cross from one part of the row into the next, since encode joins any neighbouring
    // changed bytes. Each pass writes only up to the end of the part that holds pos, and the loop
    // goes on from there. The tests depend on their order: the later parts of the row are ruled
    // out first.
    while (len > 0) {
        std::size_t n;
        if (pos >= kC64SharedAt) {
            n = std::min(len, kC64SharedAt + kC64SharedBytes - pos);
            std::memcpy(state.c64Colours.data() + (pos - kC64SharedAt), src, n);
            change.colours = true;
        } else if (pos >= kMachineAt) {
            // The machine takes one byte of the row, so its index must stay within 0..255 to come
            // back unchanged.
            n = 1;
            state.textMachine = *src;
            change.machine = true;
        } else if (pos >= kDataBytes) {
            // The run may cover only some of the size bytes, so the present size is laid out,
            // patched and read back as two words. The colours below are patched the same way.
            std::uint8_t size[kSizeBytes];
            sizeBytes(state.mapWidth, state.mapHeight, size);
            n = std::min(len, kMachineAt - pos);
            std::memcpy(size + (pos - kDataBytes), src, n);
            std::memcpy(&state.mapWidth, size, sizeof state.mapWidth);
            std::memcpy(&state.mapHeight, size + sizeof state.mapWidth, sizeof state.mapHeight);
            change.mapSize = true;
        } else if (pos < kCharsetBytes) {
            n = std::min(len, kCharsetBytes - pos);
            std::memcpy(state.charset.data() + pos, src, n);
            change.glyphs = true;
        } else if (pos >= kCellColoursAt && pos < kColoursAt) {
            n = std::min(len, kColoursAt - pos);
            std::memcpy(state.cellColours.data() + (pos - kCellColoursAt), src, n);
            change.map = true;
        } else if (pos >= kColoursAt) {
            n = std::min(len, kDataBytes - pos);
            ColourBytes colours = colourBytes(state);
            std::memcpy(colours.data() + (pos - kColoursAt), src, n);
            state.colorBit0 = {colours[0], colours[1], colours[2]};
            state.colorBit1 = {colours[3], colours[4], colours[5]};
            change.colours = true;
        } else {
            // The map is stored as four planes: the lowest byte of every cell, then the next byte
            // of every cell, and so on. The quotient gives the plane and the remainder the cell.
            const std::size_t q = pos - kCharsetBytes;
            const int plane = static_cast<int>(q / kMapCells);
            const std::size_t cell = q % kMapCells;
            n = std::min(len, kMapCells - cell);
            const int shift = 8 * plane;
            // Clears just this plane's byte: for plane 1 the mask is FFFF00FF, so the cell's other
            // three bytes survive.
            const std::uint32_t keep = ~(std::uint32_t(0xFF) << shift);
            for (std::size_t k = 0; k < n; ++k) {
                std::int32_t& c = state.characterMap[cell + k];
                c = static_cast<std::int32_t>((static_cast<std::uint32_t>(c) & keep) | (std::uint32_t(src[k]) << shift));
            }
            change.map = true;
        }
        pos += n;
        src += n;
        len -= n;
    }
}

// Plays a payload back: the old bytes of every run (undo) or the new ones (redo).
DataChange applyPayload(EditorState& state, const std::uint8_t* p, std::size_t size, bool old)
{
    DataChange change;
    const std::uint8_t* const end = p + size;
    std::size_t pos = 0;
    while (p < end) {
        // The stored distance counts from the end of the previous run, so pos carries over from
        // run to run.
        pos += getVarint(p);
        const std::size_t len = getVarint(p);
        writeData(state, pos, old ? p : p + len, len, change);
        // Old and new bytes lie side by side, len of each; both are skipped whichever was played.
        p += 2 * len;
        pos += len;
    }
    return change;
}

}  // namespace

ColourBytes colourBytes(const EditorState& state)
{
    const Rgb& c0 = state.colorBit0;
    const Rgb& c1 = state.colorBit1;
    return {c0.r, c0.g, c0.b, c1.r, c1.g, c1.b};
}

void DataSnapshot::take(const EditorState& state)
{
    charset = state.charset;
    map = state.characterMap;
    cellColours = state.cellColours;
    colours = colourBytes(state);
    mapWidth = state.mapWidth;
    mapHeight = state.mapHeight;
    textMachine = state.textMachine;
    std::copy_n(state.c64Colours.begin(), kC64SharedBytes, c64Shared.begin());
}

bool DataSnapshot::sameAs(const EditorState& state) const
{
    // Size, text machine and shared C64 colours are not compared: a change to these alone makes no
    // step, but they are stored with a step that other data causes.
    return std::memcmp(charset.data(), state.charset.data(), sizeof charset) == 0 &&
           std::memcmp(map.data(), state.characterMap.data(), sizeof map) == 0 && cellColours == state.cellColours &&
           colours == colourBytes(state);
}

History::History(std::size_t limitBytes) : limit_(limitBytes) {}

// The payload of a step: for every run of changed bytes of the data row,
// the distance from the end of the previous run, its length, its old bytes
// and its new bytes.
void History::encode(const DataSnapshot& before, const EditorState& after)
{
    payload_.clear();
    runOld_.clear();
    runNew_.clear();
    std::size_t previousEnd = 0, runStart = 0;
    auto flush = [&] {
        if (runOld_.empty())
            return;
        // With bytes 10, 11 and 14 changed, the runs are stored as distance 10, length 2, then
        // distance 2 (14 - 12), length 1. The distance is unsigned, so positions must reach
        // changed in rising order; the blocks of comparisons below follow the order of the row for
        // that reason.
        putVarint(payload_, runStart - previousEnd);
        putVarint(payload_, runOld_.size());
        payload_.insert(payload_.end(), runOld_.begin(), runOld_.end());
        payload_.insert(payload_.end(), runNew_.begin(), runNew_.end());
        previousEnd = runStart + runOld_.size();
        runOld_.clear();
        runNew_.clear();
    };
    auto changed = [&](std::size_t pos, std::uint8_t o, std::uint8_t n) {
        if (runOld_.empty() || pos != runStart + runOld_.size()) {
            flush();
            runStart = pos;
        }
        runOld_.push_back(o);
        runNew_.push_back(n);
    };

    // Compared a piece at a time, so that a small change costs little.
    constexpr std::size_t kPiece = 16;
    for (std::size_t at = 0; at < kCharsetBytes; at += kPiece) {
        if (std::memcmp(before.charset.data() + at, after.charset.data() + at, kPiece) == 0)
            continue;
        for (std::size_t i = at; i < at + kPiece; ++i)
            if (before.charset[i] != after.charset[i])
                changed(i, before.charset[i], after.charset[i]);
    }
    pieces_.clear();
    std::uint32_t planes = 0;  // the bits that differ in any cell
    for (std::size_t at = 0; at < kMapCells; at += kPiece) {
        // 4131 cells are not a multiple of 16: the last piece starts at 4128 and holds 3. The
        // charset's 2048 bytes divide evenly and need no such limit.
        const std::size_t n = std::min(kPiece, kMapCells - at);
        if (std::memcmp(before.map.data() + at, after.characterMap.data() + at, n * sizeof(std::int32_t)) == 0)
            continue;
        pieces_.push_back(at);
        for (std::size_t c = at; c < at + n; ++c)
            planes |= static_cast<std::uint32_t>(before.map[c] ^ after.characterMap[c]);
    }
    // A plane in which no cell differs is skipped whole. A code going from 41 to 42 hex differs by
    // 03, so only plane 0 is walked, and only over the pieces noted above.
    for (int plane = 0; plane < 4; ++plane) {
        if (!planeByte(static_cast<std::int32_t>(planes), plane))
            continue;
        const std::size_t base = kMapPlanesAt + std::size_t(plane) * kMapCells;
        for (const std::size_t at : pieces_)
            for (std::size_t c = at; c < std::min(at + kPiece, std::size_t(kMapCells)); ++c) {
                const std::uint8_t o = planeByte(before.map[c], plane), n = planeByte(after.characterMap[c], plane);
                if (o != n)
                    changed(base + c, o, n);
            }
    }
    for (std::size_t at = 0; at < kMapCells; at += kPiece) {
        const std::size_t n = std::min(kPiece, kMapCells - at);
        if (std::memcmp(before.cellColours.data() + at, after.cellColours.data() + at, n) == 0)
            continue;
        for (std::size_t c = at; c < at + n; ++c)
            if (before.cellColours[c] != after.cellColours[c])
                changed(kCellColoursAt + c, before.cellColours[c], after.cellColours[c]);
    }
    const ColourBytes now = colourBytes(after);
    for (std::size_t i = 0; i < kColourBytes; ++i)
        if (before.colours[i] != now[i])
            changed(kColoursAt + i, before.colours[i], now[i]);
    // Both words whole, so that a size chosen since is not mixed with this one.
    std::uint8_t oldSize[kSizeBytes], newSize[kSizeBytes];
    sizeBytes(before.mapWidth, before.mapHeight, oldSize);
    sizeBytes(after.mapWidth, after.mapHeight, newSize);
    if (std::memcmp(oldSize, newSize, kSizeBytes) != 0)
        for (std::size_t i = 0; i < kSizeBytes; ++i)
            changed(kDataBytes + i, oldSize[i], newSize[i]);
    if (before.textMachine != after.textMachine)
        changed(kMachineAt, static_cast<std::uint8_t>(before.textMachine), static_cast<std::uint8_t>(after.textMachine));
    for (std::size_t i = 0; i < kC64SharedBytes; ++i)
        if (before.c64Shared[i] != after.c64Colours[i])
            changed(kC64SharedAt + i, before.c64Shared[i], after.c64Colours[i]);
    // The last run is still pending here; without this it would be lost.
    flush();
}

bool History::record(const DataSnapshot& before, const EditorState& after)
{
    if (before.sameAs(after))
        return false;
    encode(before, after);
    // The undone steps must go before append, which writes at the end of the last block and moves
    // the cursor there.
    dropRedoSteps();
    append();
    ++undoSteps_;
    dropOldestBlocks();
    return true;
}

void History::dropRedoSteps()
{
    if (redoSteps_ == 0)
        return;
    redoSteps_ = 0;
    // With nothing left to undo either, every stored step was an undone one, so the whole history
    // can go.
    if (undoSteps_ == 0) {
        clear();
        return;
    }
    // Cutting at the cursor may leave this block with nothing in it, when the step last undone was
    // its first; append and undo both allow for that.
    blocks_[cursorBlock_].used = cursorOffset_;
    while (blocks_.size() > cursorBlock_ + 1) {
        memory_ -= blocks_.back().capacity;
        blocks_.pop_back();
    }
}

void History::append()
{
    const std::size_t size = payload_.size() + kFrameBytes;
    // An emptied block may have been cut to a small capacity earlier; if the new step does not
    // fit, it is replaced rather than left empty in the chain.
    if (!blocks_.empty() && blocks_.back().used == 0 && blocks_.back().capacity < size) {
        memory_ -= blocks_.back().capacity;
        blocks_.pop_back();
    }
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < size) {
        if (!blocks_.empty())
            shrinkToUsed(blocks_.back());
        // A step larger than the usual block gets a block of its own size, so a step is never
        // split.
        const std::size_t capacity = std::max(kBlockBytes, size);
        // Left uninitialised: pages not yet written cost no memory.
        blocks_.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(capacity), capacity, 0});
        memory_ += capacity;
    }
    Block& block = blocks_.back();
    std::uint8_t* at = block.bytes.get() + block.used;
    const auto length = static_cast<std::uint32_t>(payload_.size());
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, payload_.data(), payload_.size());
    std::memcpy(at + sizeof length + payload_.size(), &length, sizeof length);
    block.used += size;
    cursorBlock_ = blocks_.size() - 1;
    cursorOffset_ = block.used;
}

void History::shrinkToUsed(Block& block)
{
    if (block.used == block.capacity)
        return;
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(block.used);
    std::memcpy(bytes.get(), block.bytes.get(), block.used);
    // The total counts capacities, not used bytes, so it is lowered before capacity is
    // overwritten.
    memory_ -= block.capacity - block.used;
    block.bytes = std::move(bytes);
    block.capacity = block.used;
}

// Whole blocks go, oldest first, until the history fits its limit again;
// the block that holds the newest step always stays.
void History::dropOldestBlocks()
{
    while (memory_ > limit_ && blocks_.size() > 1) {
        const Block& front = blocks_.front();
        // Walks the frames to count the steps that go with the block. Called after append, when no
        // redo steps remain, so each one counted is an undo step and the cursor is in the last
        // block.
        for (std::size_t at = 0; at < front.used; at += loadLength(front.bytes.get() + at) + kFrameBytes)
            --undoSteps_;
        memory_ -= front.capacity;
        blocks_.pop_front();
        --cursorBlock_;
    }
}

DataChange History::undo(EditorState& state)
{
    if (undoSteps_ == 0)
        return {};
    // At the start of a block the step to undo ends the one before. undoSteps_ above zero ensures
    // there is such a step, so the loop stops.
    while (cursorOffset_ == 0) {
        --cursorBlock_;
        cursorOffset_ = blocks_[cursorBlock_].used;
    }
    const std::uint8_t* bytes = blocks_[cursorBlock_].bytes.get();
    // Reads the length stored after the payload. With a payload of 4 and the cursor at 12, it is
    // read at 8, the step starts at 12 - 8 - 4 = 0 and its payload at 4.
    const std::uint32_t length = loadLength(bytes + cursorOffset_ - sizeof length);
    const std::size_t start = cursorOffset_ - kFrameBytes - length;
    const DataChange change = applyPayload(state, bytes + start + sizeof length, length, true);
    cursorOffset_ = start;
    --undoSteps_;
    ++redoSteps_;
    return change;
}

DataChange History::redo(EditorState& state)
{
    if (redoSteps_ == 0)
        return {};
    // The mirror of undo: at the end of a block the next step opens the following one, and
    // redoSteps_ above zero ensures it exists.
    while (cursorOffset_ == blocks_[cursorBlock_].used) {
        ++cursorBlock_;
        cursorOffset_ = 0;
    }
    const std::uint8_t* bytes = blocks_[cursorBlock_].bytes.get();
    const std::uint32_t length = loadLength(bytes + cursorOffset_);
    const DataChange change = applyPayload(state, bytes + cursorOffset_ + sizeof length, length, false);
    cursorOffset_ += length + kFrameBytes;
    ++undoSteps_;
    --redoSteps_;
    return change;
}

void History::clear()
{
    blocks_.clear();
    cursorBlock_ = cursorOffset_ = 0;
    undoSteps_ = redoSteps_ = memory_ = 0;
}

}  // namespace tilvero
