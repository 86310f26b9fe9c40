/*
 * Turns three version numbers into display text; the program's own numbers are fixed when it is
 * built.
 */
#include "util/Version.h"

namespace qv {

QString VersionText(int major, int minor, int revision) {
    return QString::number(major) + u'.' + QString::number(minor) + QString::number(revision);
}

QString ProgramVersionText() {
    return VersionText(QUORVIN_VERSION_MAJOR, QUORVIN_VERSION_MINOR, QUORVIN_VERSION_PATCH);
}

} // namespace qv
