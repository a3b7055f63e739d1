// The generator's own 5 x 7 bitmap font: capitals, digits, a few signs and
// the small letters without descenders. Glyphs are drawn as scaled cells
// with antialiased edges.
#pragma once

#include "kit/image.h"

#include <string>

namespace Demo {

// Cells draws every cell of a glyph as a square; Strokes joins the cells'
// centres with round-ended strokes, leaning by `slant` cells per cell of
// height: a rounder, written face from the same glyphs.
enum class Face { Cells, Strokes };

struct TextStyle {
    float scale = 2; // pixels per font cell
    float spacing = 1; // cells between letters
    Col color {1, 1, 1, 1};
    Face face = Face::Cells;
    float slant = 0;
};

// Width in pixels of `text` drawn with `style`.
float textWidth(const std::string& text, const TextStyle& style);
float textHeight(const TextStyle& style);
// Draws `text` with its top-left corner at (x, y).
void drawText(Image& img, float x, float y, const std::string& text, const TextStyle& style);
// Centred horizontally on cx.
void drawTextCentered(Image& img, float cx, float y, const std::string& text, const TextStyle& style);
// The 7 rows of a glyph as strings of '#' and '.'; nullptr when the font
// lacks the character (drawn as a space).
const char* const* glyphRows(char c);

} // namespace Demo
