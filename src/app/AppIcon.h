#pragma once
// The painted application icon (there is no icon file). Pure, GUI thread.

#include <QPixmap>

// The sizes the window icon and the installed icon files are painted at.
inline constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

QPixmap paintAppIcon(int size);
