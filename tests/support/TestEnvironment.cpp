/*
 * Points HOME and the XDG variables at a temporary folder, owned by a file-level pointer that
 * deletes it at exit, and wipes the stored settings on request.
 */
#include "TestEnvironment.h"

#include <QDir>

#include <cstdlib>

namespace {
std::unique_ptr<QTemporaryDir> home;
}

namespace TestEnvironment {

void isolateHome()
{
    home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvel-test-XXXXXX"));
    const QString root = home->path();
    const struct { const char *name; const char *sub; } vars[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_STATE_HOME", "/.local/state"},
    };
    for (const auto &v : vars) {
        const QString path = root + QLatin1String(v.sub);
        QDir().mkpath(path);
        qputenv(v.name, path.toLocal8Bit());
    }
}

QString homePath()
{
    return home ? home->path() : QString();
}

void clearSettings()
{
    // The default constructor finds the store by organisation and application name, so both must
    // be set before this call.
    QSettings settings;
    settings.clear();
    settings.sync();
}

} // namespace TestEnvironment
