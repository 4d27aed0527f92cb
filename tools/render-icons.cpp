// Writes the painted application icon as PNG files into a hicolor theme tree:
//   quorvel_render_icons OUTPUT_DIR ICON_NAME
// gives OUTPUT_DIR/<size>x<size>/apps/ICON_NAME.png for every icon size.
#include "app/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv); // QPixmap needs one; run it offscreen
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR ICON_NAME\n", argv[0]);
        return 2;
    }
    for (int size : kAppIconSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(arguments[1]).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, arguments[2]);
        if (!QDir().mkpath(dir) || !paintAppIcon(size).toImage().save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
