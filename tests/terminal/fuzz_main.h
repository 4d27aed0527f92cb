#pragma once
// What every libFuzzer target of the terminal module needs before its first
// input: an isolated home and an offscreen application object.

#include "TestEnvironment.h"

#include <QApplication>

inline void startFuzzApplication(const char *name)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestEnvironment::isolateHome();
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(name), nullptr};
    // Never destroyed: static tables of the widgets outlive every input.
    static QApplication *app = new QApplication(argc, argv);
    app->setAttribute(Qt::AA_Use96Dpi, true);
}
