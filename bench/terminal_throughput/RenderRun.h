#pragma once
// The drawing side alone: how long VexoTerm takes to paint a full 120x40
// screen whose every cell changed, text antialiasing off against on.

#include <QString>

struct RenderResult {
    double msPerFrame[2] = {0, 0}; // text antialiasing off, on
};

// Screens of this kind ("ascii", "truecolour" or "cjk"), frames per mode,
// modes alternating in blocks of ten frames.
RenderResult runRender(const QString &kind, int frames);
