#include "app/AppIcon.h"
#include "app/SessionWindow.h"
#include "terminal/TerminalTheme.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    TerminalTheme::initThemeResources();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Talvenor"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));

    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(paintAppIcon(size), QIcon::Normal, QIcon::Off);
    QApplication::setWindowIcon(icon);

    SessionWindow window;
    window.show();
    return app.exec();
}
