// The whole of a bench's main, for the benches that need an application but no screen: a home of their own, then every
// benchmark, then the table of figures.
#pragma once

#include "common/Figures.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace vellmore::bench {

inline int runOffscreen(int count, char** arguments)
{
    const QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"})
        qputenv(name, home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&count, arguments);
    const QGuiApplication application(count, arguments);
    benchmark::RunSpecifiedBenchmarks();
    return printFigures();
}

} // namespace vellmore::bench
