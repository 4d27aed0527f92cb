// Stand-in while the tree has no VexoTerm: the bench measures the anchor only.

#include "WidgetRun.h"

#include <cstdio>

WidgetResult runWidget(const QString &, const QString &, int, int)
{
    return {false, 0, 0, 0, "this build has no VexoTerm"};
}

int runMemoryProbe(int)
{
    std::printf("columns=0\n");
    return 0;
}
