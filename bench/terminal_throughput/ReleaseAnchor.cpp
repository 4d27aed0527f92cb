// The anchor on libvterm as released, without the patches the widget's
// libvterm carries: a process of its own, since both libraries have the same
// symbols. Prints the seconds of one run over FILE.

#include "VtermAnchor.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray data = file.readAll();
    std::printf("%.6f\n", runVtermAnchor(data).seconds);
    return 0;
}
