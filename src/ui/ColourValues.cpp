#include "ui/ColourValues.h"

namespace qv {

QColor ColourFromValue(qint32 value, const QPalette& palette) {
    if (value >= 0) return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    if ((quint32(value) & 0xFFFFFF00u) != 0x80000000u) return QColor();
    using R = QPalette::ColorRole;
    R role;
    QPalette::ColorGroup group = QPalette::Active;
    switch (quint32(value) & 0xFFu) {
    case 0:
        role = R::Button;
        break; // scroll bar
    case 1:
        role = R::Window;
        break; // desktop
    case 2:
        role = R::Highlight;
        break; // active caption
    case 3:
        role = R::Highlight;
        group = QPalette::Inactive;
        break;
    case 4:
        role = R::Window;
        break; // menu
    case 5:
        role = R::Base;
        break; // window background
    case 6:
        role = R::Shadow;
        break; // window frame
    case 7:
        role = R::WindowText;
        break; // menu text
    case 8:
        role = R::Text;
        break; // window text
    case 9:
        role = R::HighlightedText;
        break; // caption text
    case 10:
    case 11:
        role = R::Window;
        break; // borders
    case 12:
        role = R::Dark;
        break; // application workspace
    case 13:
        role = R::Highlight;
        break;
    case 14:
        role = R::HighlightedText;
        break;
    case 15:
        role = R::Button;
        break; // button face
    case 16:
        role = R::Dark;
        break; // button shadow
    case 17:
        role = R::Text;
        group = QPalette::Disabled;
        break; // grey text
    case 18:
        role = R::ButtonText;
        break;
    case 19:
        role = R::WindowText;
        group = QPalette::Disabled;
        break; // inactive caption text
    case 20:
        role = R::Light;
        break; // button highlight
    case 21:
        role = R::Shadow;
        break; // 3-D dark shadow
    case 22:
        role = R::Midlight;
        break; // 3-D light
    case 23:
        role = R::ToolTipText;
        break; // info text
    case 24:
        role = R::ToolTipBase;
        break; // info background
    default:
        return QColor();
    }
    return palette.color(group, role);
}

} // namespace qv
