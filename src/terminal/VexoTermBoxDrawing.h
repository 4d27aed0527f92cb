#pragma once
// Box-drawing characters and block elements (U+2500 to U+259F) as filled
// rectangles of the cell's own geometry, so lines meet across cell borders
// whatever the font's glyphs do. Owned by VexoTerm's cell storage, one per
// cell size; GUI thread.

#include <QRect>
#include <QSize>

#include <vector>

class VexoTermBoxDrawing {
public:
    // A rectangle of a cell, relative to its top-left corner, filled with
    // the foreground (level 255) or, for the shades, with that share of
    // the foreground over the background.
    struct Piece {
        QRect rect;
        quint8 level = 255;
        bool operator==(const Piece &o) const { return rect == o.rect && level == o.level; }
    };

    static bool covers(uint codePoint) { return codePoint >= 0x2500 && codePoint <= 0x259F; }

    // The pieces of a code point in a cell of this size; empty outside the
    // range or for a cell too small to draw in.
    static std::vector<Piece> pieces(uint codePoint, QSize cell);

    // pieces() for the size given to reset(), computed once per code point.
    void reset(QSize cell);
    QSize cellSize() const { return m_cell; }
    const std::vector<Piece> &cached(uint codePoint);

private:
    QSize m_cell;
    std::vector<std::vector<Piece>> m_pieces; // per code point from U+2500
    std::vector<bool> m_known;
};
