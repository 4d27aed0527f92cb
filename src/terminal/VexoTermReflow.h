#pragma once
// Rewrapping of VexoTerm's scrollback rows at a new width, by the rules
// libvterm reflows its screen with. Pure functions over the widget's rows;
// GUI thread like the scrollback they change.

#include "terminal/VexoTermCells.h"

#include <deque>
#include <vector>

namespace VexoTermReflow {

// Rewraps every wrapped line of `rows` that does not fit `columns` as it is.
// Rows that the next one continues count at the width they were pushed at
// (their erased end is part of the line), less the blank a wide character
// left at a row's end when it wrapped; no new row splits a wide character.
// With `rowMap`, (*rowMap)[old index] is the new index of the row holding
// that old row's first cell. Returns whether any row changed.
bool rewrap(std::deque<TerminalLine> &rows, int columns, std::vector<int> *rowMap = nullptr);

// Rewraps only the wrapped line at the end, before its last row is popped
// onto a screen of `columns`.
void rewrapLast(std::deque<TerminalLine> &rows, int columns);

} // namespace VexoTermReflow
