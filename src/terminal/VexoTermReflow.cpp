// Scrollback rewrapping of VexoTerm: the same rules as libvterm's reflow of
// its screen, so a line that leaves the screen and comes back keeps its shape.

#include "terminal/VexoTermReflow.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr uint32_t rightHalf = 0xFFFFFFFFu; // the cell after a wide character

bool isWideAt(const std::vector<VTermScreenCell> &cells, size_t i)
{
    return cells[i].width == 2 && i + 1 < cells.size() && cells[i + 1].chars[0] == rightHalf;
}

bool startsWide(const TerminalLine &row)
{
    return row.size() > 1 && row[0].width == 2 && row[1].chars[0] == rightHalf;
}

size_t lineStart(const std::deque<TerminalLine> &rows, size_t index)
{
    while (index > 0 && rows[index].continuation)
        --index;
    return index;
}

// One past the last row of the wrapped line starting at `start`.
size_t lineEnd(const std::deque<TerminalLine> &rows, size_t start)
{
    size_t end = start + 1;
    while (end < rows.size() && rows[end].continuation)
        ++end;
    return end;
}

// Already wrapped at `columns`: rewrapping would give the same rows.
bool fits(const std::deque<TerminalLine> &rows, size_t first, size_t last, int columns)
{
    for (size_t r = first; r < last; ++r) {
        if (int(rows[r].size()) > columns || (r + 1 < last && rows[r].width != columns))
            return false;
    }
    return true;
}

// The cells of the wrapped line in rows [first, last) as one line, with the
// offset in it of each row's first cell.
std::vector<VTermScreenCell> join(const std::deque<TerminalLine> &rows, size_t first, size_t last,
                                  std::vector<size_t> *rowStarts)
{
    std::vector<VTermScreenCell> cells;
    for (size_t r = first; r < last; ++r) {
        if (rowStarts)
            rowStarts->push_back(cells.size());
        const TerminalLine &row = rows[r];
        size_t used = row.size();
        if (r + 1 < last) {
            used = std::max(used, size_t(std::max(0, row.width)));
            const bool blankEnd = used > 0 && (used > row.size() || row[used - 1].chars[0] == 0);
            if (blankEnd && startsWide(rows[r + 1]))
                --used;
        }
        const size_t stored = std::min(used, row.size());
        const size_t at = cells.size();
        cells.resize(at + stored);
        row.read(0, stored, cells.data() + at);
        cells.resize(cells.size() + (used - stored), VexoTermCell::blank());
    }
    return cells;
}

// A line as rows of `columns` cells, the first continuing what came before
// when `continuation` says so, with the offset of each row's first cell.
std::vector<TerminalLine> split(const std::vector<VTermScreenCell> &cells, int columns,
                                bool continuation, std::vector<size_t> *rowStarts)
{
    columns = std::max(1, columns);
    std::vector<TerminalLine> out(1);
    out.back().continuation = continuation;
    if (rowStarts)
        rowStarts->push_back(0);
    int column = 0;
    for (size_t i = 0; i < cells.size();) {
        const bool wide = isWideAt(cells, i);
        const int units = wide && columns > 1 ? 2 : 1;
        if (column + units > columns) {
            out.emplace_back();
            out.back().continuation = true;
            if (rowStarts)
                rowStarts->push_back(i);
            column = 0;
        }
        TerminalLine &row = out.back();
        for (int k = 0; k < units; ++k)
            row.push_back(cells[i + size_t(k)]);
        column += units;
        i += wide ? 2 : 1; // one column keeps only the left half
    }
    // The last row is only as wide as its cells: should a row ever continue
    // it, no blanks come between them.
    for (TerminalLine &row : out) {
        row.width = &row == &out.back() ? column : columns;
        while (!row.empty() && VexoTermCell::looksBlank(row.back()))
            row.pop_back();
    }
    return out;
}

} // namespace

bool VexoTermReflow::rewrap(std::deque<TerminalLine> &rows, int columns, std::vector<int> *rowMap)
{
    // Most lines fit as they are: everything before the first that does not
    // stays where it is.
    size_t start = 0;
    while (start < rows.size()) {
        const size_t end = lineEnd(rows, start);
        if (!fits(rows, start, end, columns))
            break;
        start = end;
    }
    if (rowMap) {
        rowMap->resize(rows.size());
        std::iota(rowMap->begin(), rowMap->end(), 0);
    }
    if (start == rows.size())
        return false;

    std::deque<TerminalLine> rebuilt;
    for (size_t first = start; first < rows.size();) {
        const size_t last = lineEnd(rows, first);
        const int base = int(start + rebuilt.size());
        if (fits(rows, first, last, columns)) {
            for (size_t r = first; r < last; ++r) {
                if (rowMap)
                    (*rowMap)[r] = int(start + rebuilt.size());
                rebuilt.push_back(std::move(rows[r]));
            }
        } else {
            std::vector<size_t> oldStarts;
            std::vector<size_t> newStarts;
            const std::vector<VTermScreenCell> cells = join(rows, first, last, &oldStarts);
            std::vector<TerminalLine> lines = split(cells, columns, rows[first].continuation, &newStarts);
            if (rowMap) {
                for (size_t r = first; r < last; ++r) {
                    const auto after = std::upper_bound(newStarts.begin(), newStarts.end(),
                                                        oldStarts[r - first]);
                    (*rowMap)[r] = base + int(after - newStarts.begin()) - 1;
                }
            }
            for (TerminalLine &line : lines)
                rebuilt.push_back(std::move(line));
        }
        first = last;
    }
    rows.erase(rows.begin() + ptrdiff_t(start), rows.end());
    for (TerminalLine &line : rebuilt)
        rows.push_back(std::move(line));
    return true;
}

void VexoTermReflow::rewrapLast(std::deque<TerminalLine> &rows, int columns)
{
    if (rows.empty())
        return;
    const size_t first = lineStart(rows, rows.size() - 1);
    if (fits(rows, first, rows.size(), columns))
        return;
    std::vector<TerminalLine> lines = split(join(rows, first, rows.size(), nullptr), columns,
                                            rows[first].continuation, nullptr);
    rows.erase(rows.begin() + ptrdiff_t(first), rows.end());
    for (TerminalLine &line : lines)
        rows.push_back(std::move(line));
}
