// Scrolling of VexoTerm: libvterm's block moves applied to the backing
// image's pixel rows and to the render cache, and the view's scroll slots.

#include "terminal/VexoTerm.h"

#include "terminal/VexoTermCells.h"

#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <cstring>

void VexoTerm::queueMove(int destRow, int destCol, int srcRow, int srcCol, int rows, int cols)
{
    if (destCol == srcCol && rows > 0 && cols > 0) {
        const int top = std::min(destRow, srcRow);
        const int bottom = std::max(destRow, srcRow) + rows;
        const int up = srcRow - destRow;
        if (m_movePending && top == m_moveTop && bottom == m_moveBottom && destCol == m_moveLeft
            && destCol + cols == m_moveRight && (up > 0) == (m_moveUp > 0)) {
            m_moveUp += up;
            return;
        }
        applyPendingMove();
        m_movePending = true;
        m_moveTop = top;
        m_moveBottom = bottom;
        m_moveLeft = destCol;
        m_moveRight = destCol + cols;
        m_moveUp = up;
        return;
    }
    applyPendingMove();
    moveImageCells(destRow, destCol, srcRow, srcCol, rows, cols);
}

void VexoTerm::applyPendingMove()
{
    if (!m_movePending)
        return;
    m_movePending = false;
    const int height = m_moveBottom - m_moveTop;
    const int cols = m_moveRight - m_moveLeft;
    const int n = std::abs(m_moveUp);
    if (n >= height) {
        // Everything in the block scrolled away: it is redrawn from the cells.
        for (int r = m_moveTop; r < m_moveBottom && r < m_cacheRows; ++r) {
            const auto first = m_cells->renderCache.begin()
                + ptrdiff_t(size_t(r) * size_t(m_cacheColumns) + size_t(m_moveLeft));
            std::fill_n(first, std::min(cols, m_cacheColumns - m_moveLeft), VexoTermCell::invalid());
        }
        return;
    }
    if (m_moveUp > 0)
        moveImageCells(m_moveTop, m_moveLeft, m_moveTop + n, m_moveLeft, height - n, cols);
    else
        moveImageCells(m_moveTop + n, m_moveLeft, m_moveTop, m_moveLeft, height - n, cols);
}

void VexoTerm::moveImageCells(int destRow, int destCol, int srcRow, int srcCol, int rows, int cols)
{
    if (m_image.isNull() || rows <= 0 || cols <= 0)
        return;
    if (destRow < 0 || srcRow < 0 || destCol < 0 || srcCol < 0
        || std::max(destRow, srcRow) + rows > m_cacheRows
        || std::max(destCol, srcCol) + cols > m_cacheColumns)
        return;
    auto &cache = m_cells->renderCache;
    const size_t width = size_t(m_cacheColumns);
    auto moveRow = [&](int r) {
        const size_t dst = size_t(destRow + r) * width + size_t(destCol);
        const size_t src = size_t(srcRow + r) * width + size_t(srcCol);
        std::memmove(static_cast<void *>(cache.data() + dst), cache.data() + src,
                     size_t(cols) * sizeof(VTermScreenCell));
        if (dst > src) {
            for (int k = cols - 1; k >= 0; --k)
                m_selectedBits[dst + size_t(k)] = m_selectedBits[src + size_t(k)];
        } else {
            for (int k = 0; k < cols; ++k)
                m_selectedBits[dst + size_t(k)] = m_selectedBits[src + size_t(k)];
        }
    };
    const qreal dpr = m_image.devicePixelRatio();
    const bool wholePixels = dpr == qreal(int(dpr));
    if (!wholePixels) {
        // Cell edges fall between device pixels: invalidate the destination
        // instead, it is redrawn from the cells.
        for (int r = 0; r < rows; ++r) {
            const size_t dst = size_t(destRow + r) * width + size_t(destCol);
            std::fill_n(cache.begin() + ptrdiff_t(dst), cols, VexoTermCell::invalid());
        }
        return;
    }
    const int scale = int(dpr);
    const int cellW = m_cellSize.width() * scale;
    const int cellH = m_cellSize.height() * scale;
    const size_t bytes = size_t(cols * cellW) * 4;
    uchar *bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    auto movePixelRow = [&](int cellRow, int y) {
        uchar *dst = bits + qsizetype((destRow + cellRow) * cellH + y) * stride + destCol * cellW * 4;
        const uchar *src = bits + qsizetype((srcRow + cellRow) * cellH + y) * stride + srcCol * cellW * 4;
        std::memmove(dst, src, bytes);
    };
    // Copy in the order that never overwrites source rows still to be read.
    if (destRow <= srcRow) {
        for (int r = 0; r < rows; ++r) {
            for (int y = 0; y < cellH; ++y)
                movePixelRow(r, y);
            moveRow(r);
        }
    } else {
        for (int r = rows - 1; r >= 0; --r) {
            for (int y = cellH - 1; y >= 0; --y)
                movePixelRow(r, y);
            moveRow(r);
        }
    }
}

// Output at the bottom moves the value along with the scrollback while the
// view keeps showing the live screen, which the cache still describes; only
// a change of what the view shows refills the image.
void VexoTerm::onScrollValueChanged(int value)
{
    const bool live = value == scrollbackLength();
    if (live && m_viewLive)
        return;
    if (m_vt && !m_image.isNull()) {
        fillBackground();
        invalidateRenderCache();
    }
    m_viewLive = live;
    requestFullRepaint();
}

void VexoTerm::scrollUp(int lines)
{
    m_scrollBar->setValue(m_scrollBar->value() - lines);
}

void VexoTerm::scrollDown(int lines)
{
    m_scrollBar->setValue(m_scrollBar->value() + lines);
}

void VexoTerm::pageUp()
{
    scrollUp(m_scrollBar->pageStep());
}

void VexoTerm::pageDown()
{
    scrollDown(m_scrollBar->pageStep());
}

void VexoTerm::scrollToBottom()
{
    m_scrollBar->setValue(m_scrollBar->maximum());
}
