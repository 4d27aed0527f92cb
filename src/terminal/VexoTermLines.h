#pragma once
// Where a cell's underlines and strike-through line go: pixel rows from the
// cell's top, from the render font's own metrics, placed as QPainter places
// a font's decorations and kept inside the cell. Plain value, computed once
// per font and cell size; any thread.

#include <QSize>
#include <QtGlobal>

#include <array>
#include <vector>

struct VexoTermLines {
    struct Band {
        int top = 0;
        int height = 0;
        bool operator==(const Band &o) const { return top == o.top && height == o.height; }
    };

    Band single;
    std::array<Band, 2> doubled;
    Band strike;
    // The curly underline: per pixel column of a cell, the top row of the
    // wave there (a whole period per cell, so neighbours continue it), each
    // column `single.height` rows thick.
    std::vector<int> curlyTop;

    // underlinePos, lineWidth, strikeOutPos and descent as QFontMetricsF
    // gives them; baseline in rows from the cell's top.
    static VexoTermLines place(qreal underlinePos, qreal lineWidth, qreal strikeOutPos,
                               qreal descent, int baseline, QSize cell);
};
