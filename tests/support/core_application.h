#pragma once

#include <QCoreApplication>

namespace tw::test {

// A QCoreApplication for tests that run event loops or processes without widgets; kept to the
// end. Not in fixtures.h: the benchmarks build fixtures.cpp without Qt.
inline void EnsureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tw-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

} // namespace tw::test
