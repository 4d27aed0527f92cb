#pragma once
// A row libvterm pushes as characters and pen runs (sb_pushruns), as the
// cells it would have given: one character, wide before a right half.

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <vector>

inline std::vector<VTermScreenCell> cellsFromRuns(const uint32_t *chars, int used, const VTermScreenPenRun *runs,
                                                  int runCount)
{
    std::vector<VTermScreenCell> cells(size_t(std::max(0, used)));
    int run = 0;
    for (int c = 0; c < used; ++c) {
        while (run + 1 < runCount && runs[run + 1].start <= c)
            ++run;
        VTermScreenCell &cell = cells[size_t(c)];
        cell = {};
        cell.chars[0] = chars[c];
        cell.width = c + 1 < used && chars[c + 1] == uint32_t(-1) ? 2 : 1;
        cell.attrs = runs[run].attrs;
        cell.fg = runs[run].fg;
        cell.bg = runs[run].bg;
    }
    return cells;
}
