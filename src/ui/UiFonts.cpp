#include "ui/UiFonts.h"

#include <QFontDatabase>

namespace qv {

namespace {
QFont Preferred(const QString& family, QFontDatabase::SystemFont fallback, double pointSize) {
    QFont font =
        QFontDatabase::hasFamily(family) ? QFont(family) : QFontDatabase::systemFont(fallback);
    font.setPointSizeF(pointSize);
    return font;
}
} // namespace

QFont InterfaceFont() {
    return Preferred(QStringLiteral("Noto Sans CJK JP"), QFontDatabase::GeneralFont, 9.0);
}

QFont FixedPitchFont(double pointSize) {
    return Preferred(QStringLiteral("Noto Sans Mono CJK JP"), QFontDatabase::FixedFont, pointSize);
}

} // namespace qv
