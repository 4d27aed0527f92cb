#include "terminal/TerminalTheme.h"

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerThemes()
{
    Q_INIT_RESOURCE(themes);
}

void TerminalTheme::initThemeResources()
{
    static std::once_flag once;
    std::call_once(once, registerThemes);
}
