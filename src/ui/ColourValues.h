#pragma once
// Colour values of the settings file as screen colours: red + 256 * green + 65536 * blue, or
// a system colour written as 0x80000000 + its number, which follows the palette of the
// running desktop.
#include <QColor>
#include <QPalette>

namespace qv {

// The colour of a settings value. A system colour without a palette counterpart gives an
// invalid colour (the caller uses its own default then).
QColor ColourFromValue(qint32 value, const QPalette& palette);

} // namespace qv
