#pragma once

#include <QString>

namespace dlv {

// The program's version ("major.minor.patch"), set once by the build from the
// project's version: the about box, the update check, the report footer, the
// package and the man pages all name this one. Any thread.
QString ProgramVersion();

} // namespace dlv
