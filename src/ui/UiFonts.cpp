#include "ui/UiFonts.h"

#include "system/SystemIntegration.h"

#include <QFontDatabase>

namespace qv {

QFont InterfaceFont() {
    static const QString family = ChoosePreferredFonts(QFontDatabase::families()).interfaceFont;
    QFont font = family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                                  : QFont(family);
    font.setPointSizeF(9.0);
    return font;
}

} // namespace qv
