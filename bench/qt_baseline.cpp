/*
 * Redraws the glyph sheet, its highlighted copy, the enlarged glyph and the map with plain
 * QPainter rectangles, one for each set pixel. The refresh works in scoped blocks, each with a
 * painter of its own: the sheet is finished first, because the next block copies it before laying
 * the highlight on top. Glyph drawing only adds foreground squares, so the background has to be
 * filled before it.
 */
#include "bench/qt_baseline.h"

#include <QPainter>

namespace tilvero::bench {

namespace {

QColor toQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// Bit 7 of a row is its leftmost pixel, so x = 0 shifts by 7 and x = 7 by 0.
bool bit(const EditorState& s, int glyph, int x, int y) { return (glyphRow(s, glyph, y) >> (7 - x)) & 1; }

void glyphSquares(QPainter& p, const EditorState& s, int glyph, int left, int top, const QColor& c1)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (bit(s, glyph, x, y))
                p.fillRect(left + 2 * x, top + 2 * y, 2, 2, c1);
}

}  // namespace

// 256 is 16 glyphs of 16 pixels, 128 is 8 glyph pixels of 16, and 1280 x 800 holds 80 x 50 cells
// of 16.
QtBaselineRenderer::QtBaselineRenderer()
    : overviewImage(256, 256, QImage::Format_RGB32), overviewCanvas(256, 256, QImage::Format_RGB32),
      editorCanvas(128, 128, QImage::Format_RGB32), mapCanvas(1280, 800, QImage::Format_RGB32)
{
}

void QtBaselineRenderer::refreshCharset(const EditorState& s)
{
    const QColor c0 = toQColor(s.colorBit0), c1 = toQColor(s.colorBit1);
    const QColor highlight(0, 255, 127), white(255, 255, 255), black(0, 0, 0);
    {
        QPainter p(&overviewImage);
        p.fillRect(0, 0, 256, 256, c0);
        for (int n = 0; n < 256; ++n)
            glyphSquares(p, s, n, 16 * (n % 16), 16 * (n / 16), c1);
    }
    {
        QPainter p(&overviewCanvas);
        p.drawImage(0, 0, overviewImage);
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j)
                if ((i + j) % 2 == 1)
                    p.fillRect(16 * s.cursorColumn + j, 16 * s.cursorRow + i, 1, 1, highlight);
    }
    {
        QPainter p(&editorCanvas);
        p.fillRect(0, 0, 128, 128, c0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (bit(s, s.currentChar, x, y))
                    p.fillRect(16 * x, 16 * y, 15, 15, c1);
        for (int t = 0; t < 8; ++t)
            for (int u = 0; u < 128; u += 2) {
                p.fillRect(16 * t, u, 1, 1, white);
                p.fillRect(16 * t, u + 1, 1, 1, black);
                p.fillRect(u, 16 * t, 1, 1, white);
                p.fillRect(u + 1, 16 * t, 1, 1, black);
            }
    }
    {
        QPainter p(&mapCanvas);
        p.fillRect(0, 0, 16 * s.mapWidth, 16 * s.mapHeight, c0);
        for (int y = 0; y < s.mapHeight; ++y)
            for (int x = 0; x < s.mapWidth; ++x)
                glyphSquares(p, s, mapCell(s, x, y) & 0xFF, 16 * x, 16 * y, c1);
        // The left edge is drawn after the top edge with the colours swapped, so the corner pixel
        // they share ends as c0.
        if (s.mapGridVisible)
            for (int y = 0; y < s.mapHeight; ++y)
                for (int x = 0; x < s.mapWidth; ++x)
                    for (int u = 0; u < 16; u += 2) {
                        p.fillRect(16 * x + u, 16 * y, 1, 1, c1);
                        p.fillRect(16 * x + u + 1, 16 * y, 1, 1, c0);
                        p.fillRect(16 * x, 16 * y + u, 1, 1, c0);
                        p.fillRect(16 * x, 16 * y + u + 1, 1, 1, c1);
                    }
    }
}

}  // namespace tilvero::bench
