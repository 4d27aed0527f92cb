#pragma once
// The painted application icon (there is no icon file). Pure, GUI thread.

#include <QPixmap>

QPixmap paintAppIcon(int size);
