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

// Rows a screen pushes to the scrollback, as cells, whichever callback
// carries them: set both on the screen with the rows as user data.
struct PushedRows {
    std::vector<std::vector<VTermScreenCell>> lines;

    static int pushLine(int, const VTermScreenCell *cells, int used, bool, void *user)
    {
        static_cast<PushedRows *>(user)->lines.emplace_back(cells, cells + used);
        return 1;
    }
    // Rows of one character per cell come as characters and pen runs.
    static int pushRuns(int, const uint32_t *chars, int used, const VTermScreenPenRun *runs, int runCount, bool,
                        void *user)
    {
        static_cast<PushedRows *>(user)->lines.push_back(cellsFromRuns(chars, used, runs, runCount));
        return 1;
    }
};
