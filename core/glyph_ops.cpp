/*
 * Transforms glyphs in place, eight row bytes at a time, inside the state's charset. applyGlyphOp
 * settles which glyphs are meant and hands them one by one to transformGlyph, which picks a helper
 * by operation. The vertical shifts and the turns have helpers of their own, because they carry
 * data between rows in sequence. The turns borrow the state's rotationScratch, and the left-right
 * flip of single pixels relies on the bit reverse table having been built beforehand.
 */
#include "core/glyph_ops.h"

#include <cstdint>
#include <tuple>

#include "core/char_view.h"

namespace tilvero {

namespace {

std::uint8_t* glyphRows(EditorState& state, int glyph) { return &glyphRow(state, glyph, 0); }

// Codes 0, 1, 2, 3, 4 and 7: each row byte on its own (7 exchanges in pairs).
// In a four-colour view a pixel is a pair of bits: the mirror and the
// shifts move pairs.
void applyRowwise(EditorState& state, std::uint8_t* rows, GlyphOp op)
{
    const bool pairs = isFourColour(state.charView);
    const int step = pairs ? 2 : 1;
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t a = rows[i];
        switch (op) {
        case GlyphOp::Invert: rows[i] = static_cast<std::uint8_t>(a ^ 0xFF); break;
        case GlyphOp::Clear: rows[i] = 0; break;
        case GlyphOp::FlipLeftRight:
            rows[i] = pairs ? reversePairs(a) : static_cast<std::uint8_t>(state.bitReverseTable[a] & 0xFF);
            break;
        case GlyphOp::ShiftLeft:
            // Bits pushed out on one side come back on the other: 0x81 gives 0x03 with step 1 and
            // 0x06 with step 2.
            rows[i] = static_cast<std::uint8_t>(((a << step) | (a >> (8 - step))) & 0xFF);
            break;
        case GlyphOp::ShiftRight:
            rows[i] = static_cast<std::uint8_t>(((a >> step) | (a << (8 - step))) & 0xFF);
            break;
        case GlyphOp::FlipUpDown:
            // Each pass exchanges two rows, so going past the fourth would swap them back.
            if (i < 4) {
                rows[i] = rows[7 - i];
                rows[7 - i] = a;
            }
            break;
        default: break;
        }
    }
}

void shiftUp(std::uint8_t* rows)
{
    // Saved first, since the loop overwrites the top row at once.
    const std::uint8_t kept = rows[0];
    for (int j = 0; j < 7; ++j)
        rows[j] = rows[j + 1];
    rows[7] = kept;
}

void shiftDown(std::uint8_t* rows)
{
    const std::uint8_t kept = rows[7];
    // Runs from the bottom up; the other way round, row 0 would be copied into every row.
    for (int j = 7; j >= 1; --j)
        rows[j] = rows[j - 1];
    rows[0] = kept;
}

// Both turns peel the rows bit by bit from the right, so the new rows are
// collected apart and written back only when complete.
void rotateClockwise(EditorState& state, std::uint8_t* rows)
{
    auto& scratch = state.rotationScratch;
    for (int j = 0; j < 8; ++j) {
        // Column j from the right becomes row 7 - j, and row k lands in bit k, so the top right
        // pixel goes to the bottom right.
        scratch[7 - j] = 0;
        for (int k = 0; k < 8; ++k) {
            if (rows[k] & 1)
                scratch[7 - j] = static_cast<std::uint8_t>(scratch[7 - j] | (1u << k));
            rows[k] = static_cast<std::uint8_t>(rows[k] >> 1);
        }
    }
    for (int r = 0; r < 8; ++r)
        rows[r] = scratch[r];
}

void rotateAnticlockwise(EditorState& state, std::uint8_t* rows)
{
    auto& scratch = state.rotationScratch;
    for (int j = 0; j < 8; ++j) {
        for (int k = 0; k < 8; ++k) {
            // Eight shifts push out whatever scratch[j] held, so it needs no clearing. The
            // rightmost column becomes the top row.
            scratch[j] = static_cast<std::uint8_t>(((scratch[j] << 1) | (rows[k] & 1)) & 0xFF);
            rows[k] = static_cast<std::uint8_t>(rows[k] >> 1);
        }
    }
    for (int r = 0; r < 8; ++r)
        rows[r] = scratch[r];
}

void transformGlyph(EditorState& state, int glyph, GlyphOp op)
{
    std::uint8_t* rows = glyphRows(state, glyph);
    switch (op) {
    case GlyphOp::Invert:
    case GlyphOp::Clear:
    case GlyphOp::FlipLeftRight:
    case GlyphOp::ShiftLeft:
    case GlyphOp::ShiftRight:
    case GlyphOp::FlipUpDown: applyRowwise(state, rows, op); break;
    case GlyphOp::ShiftUp: shiftUp(rows); break;
    case GlyphOp::ShiftDown: shiftDown(rows); break;
    case GlyphOp::RotateClockwise: rotateClockwise(state, rows); break;
    case GlyphOp::RotateAnticlockwise: rotateAnticlockwise(state, rows); break;
    }
}

}  // namespace

void applyGlyphOp(EditorState& state, EditorHost& host, GlyphOp op)
{
    const int code = static_cast<int>(op);
    if (code >= 0 && code <= 9) {
        int first = state.currentChar;
        int last = state.currentChar;
        if (state.rangeEnabled)
            std::tie(first, last) = effectiveRange(state);
        // The track bars are mirrored as plain ints; never step outside the charset.
        if (first < 0)
            first = 0;
        // A range wholly outside, such as 300 to 310, ends up with last below first and changes
        // nothing.
        if (last > kGlyphCount - 1)
            last = kGlyphCount - 1;
        for (int g = first; g <= last; ++g)
            transformGlyph(state, g, op);
    }
    host.refreshCharset();
}

}  // namespace tilvero
