/*
 * Maps site ids and task states to positions in one icon list, and positions to icons. Callers get
 * a position from SitePicturePosition or StatePicturePosition and pass it to GridPictureIcon,
 * which loads the whole list on its first call and then returns references into it.
 */
#include "ui/GridPictures.h"

#include "sites/SiteTable.h"

#include <array>

// The resource file is compiled into this static library; registering it by name keeps the
// linker from dropping it.
static void InitGridResources() {
    // The macro declares a function at its point of use, so this wrapper has to stay outside
    // namespace qv.
    Q_INIT_RESOURCE(grid);
}

namespace qv {

namespace {
std::array<QIcon, GridPicture::Count> LoadPictures() {
    InitGridResources();
    std::array<QIcon, GridPicture::Count> icons;
    // Each picture at 16 pixels and, for high-density screens, at 32.
    const auto load = [](const QString& name) {
        QIcon icon;
        const QString base = QStringLiteral(":/grid/") + name;
        icon.addFile(base + QStringLiteral(".png"), QSize(16, 16));
        icon.addFile(base + QStringLiteral("@2x.png"), QSize(32, 32));
        return icon;
    };
    icons[GridPicture::TaskActive] = load(QStringLiteral("task_active"));
    icons[GridPicture::TaskHold] = load(QStringLiteral("task_hold"));
    icons[GridPicture::FirstSite + 0] = load(QStringLiteral("site_yahoo"));
    icons[GridPicture::FirstSite + 1] = load(QStringLiteral("site_rakuten"));
    for (int s = 0; s <= 9; ++s)
        icons[size_t(GridPicture::FirstState + s)] = load(QStringLiteral("state_%1").arg(s));
    // State 10 has no picture, so the results continue directly after state 9: state 12 goes to 15
    // + 12 - 11 = 16.
    for (int s = 11; s <= 13; ++s)
        icons[size_t(GridPicture::FirstResult + s - 11)] =
            load(QStringLiteral("state_%1").arg(s));
    return icons;
}
} // namespace

const QIcon& GridPictureIcon(int position) {
    static const std::array<QIcon, GridPicture::Count> icons = LoadPictures();
    static const QIcon none;
    // Position 0 is an unused slot of the array and gets the shared null icon too.
    if (position <= 0 || position >= GridPicture::Count) return none;
    return icons[size_t(position)];
}

int SitePicturePosition(const QString& siteId) {
    return GridPicture::FirstSite + SiteIndex(siteId);
}

int StatePicturePosition(int state) {
    if (state >= 0 && state <= 9) return GridPicture::FirstState + state;
    if (state >= 11 && state <= 13) return GridPicture::FirstResult + state - 11;
    return GridPicture::None;
}

} // namespace qv
