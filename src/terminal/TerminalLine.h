#pragma once

#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A scrollback row: its cells up to the last one that is not blank, the
// width it was pushed at, and whether it continues the row before it (a line
// the terminal wrapped), so that a width change can rewrap it.
//
// Packed, since a full scrollback holds 12,000 of them: a 32-bit word per
// cell (its character and width) and the pens as runs of cells, instead of
// libvterm's 40-byte cell. Cells holding several code points (combining
// marks) or values outside Unicode are kept whole on the side. Reads give
// back the same cells as were stored.
class TerminalLine {
public:
    int width = 0;
    bool continuation = false;

    size_t size() const { return m_codes.size(); }
    bool empty() const { return m_codes.empty(); }
    // Cells the storage holds without growing.
    size_t capacity() const { return m_codes.capacity(); }

    VTermScreenCell operator[](size_t index) const;
    VTermScreenCell back() const { return (*this)[size() - 1]; }
    // Cells [from, to) into out, which has room for them.
    void read(size_t from, size_t to, VTermScreenCell *out) const;

    void assign(const VTermScreenCell *first, const VTermScreenCell *last);
    // The same from libvterm's row as characters and pen runs (cells of one
    // character at most): chars[0..count), runs[i] lasting up to the start
    // of runs[i + 1].
    void assign(const uint32_t *chars, size_t count, const VTermScreenPenRun *runs, size_t runCount);
    void push_back(const VTermScreenCell &cell);
    void pop_back();
    void clear();

private:
    struct PenRun {
        uint32_t start;
        VTermScreenCellAttrs attrs;
        VTermColor fg;
        VTermColor bg;
    };
    struct WholeCell {
        uint32_t column;
        uint32_t chars[VTERM_MAX_CHARS_PER_CELL];
        char width;
    };

    // The run holding cell index.
    std::vector<PenRun>::const_iterator runAt(size_t index) const;
    void decode(size_t index, const PenRun &pen, VTermScreenCell *out) const;

    std::vector<uint32_t> m_codes;
    std::vector<PenRun> m_pens; // by start; the first starts at 0
    std::vector<WholeCell> m_whole; // by column
};
