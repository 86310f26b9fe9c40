#pragma once
#include <QString>

namespace qv {

// Major version, ".", then minor version and revision written one after the other:
// (3, 0, 7) gives "3.07".
QString VersionText(int major, int minor, int revision);

// This program's version text, from the build's version numbers.
QString ProgramVersionText();

} // namespace qv
