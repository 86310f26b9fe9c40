#include "ui/ToolbarPictures.h"

#include "ui/GridPictures.h"
#include "util/SiteIds.h"

// The resource file is compiled into this static library; registering it by name keeps the
// linker from dropping it.
static void InitToolbarResources() {
    // Stays outside namespace qv because the macro declares the resource's init function, which
    // has to be found in the global namespace.
    Q_INIT_RESOURCE(toolbar);
}

namespace qv {

namespace {

// Each key is also the picture's file name, so its spelling must match the file exactly. More
// animation frames need new keys here as well as a larger kTimerAnimationFrames.
const QStringList& DrawnKeys() {
    static const QStringList keys = {
        QStringLiteral("WINDOW_SHADE"), QStringLiteral("TIMER"),
        QStringLiteral("SHUTDOWN_OFF"), QStringLiteral("SHUTDOWN_ON"),
        QStringLiteral("CONSOLE"),      QStringLiteral("CHANGE"),
        QStringLiteral("FILE"),         QStringLiteral("SAVE_AS"),
        QStringLiteral("IMPORT"),       QStringLiteral("TASK"),
        QStringLiteral("HELP"),         QStringLiteral("OPTION"),
        QStringLiteral("HOME"),         QStringLiteral("BACK"),
        QStringLiteral("FORWARD"),      QStringLiteral("REFRESH"),
        QStringLiteral("STOP"),         QStringLiteral("ACCOUNT"),
        QStringLiteral("SEARCH"),       QStringLiteral("TIMER_ACTIVE"),
        QStringLiteral("TIMER_ACTIVE_1"), QStringLiteral("TIMER_ACTIVE_2"),
        QStringLiteral("TIMER_ACTIVE_3"), QStringLiteral("TIMER_ACTIVE_4"),
        QStringLiteral("TIMER_ACTIVE_5"), QStringLiteral("TIMER_ACTIVE_6"),
        QStringLiteral("TIMER_ACTIVE_7"),
    };
    return keys;
}

// The resource path of a key, or an empty string for an unknown key.
QString PicturePath(const QString& key, bool large) {
    static const bool registered = (InitToolbarResources(), true);
    (void)registered;
    // The site button shows the grid's site pictures (16 pixels and the doubled drawing).
    const QString suffix = large ? QStringLiteral("@2x.png") : QStringLiteral(".png");
    if (key == kYahoo) return QStringLiteral(":/grid/site_yahoo") + suffix;
    if (key == kRakuten) return QStringLiteral(":/grid/site_rakuten") + suffix;
    if (!DrawnKeys().contains(key)) return {};
    return (large ? QStringLiteral(":/toolbar/large/") : QStringLiteral(":/toolbar/small/")) +
           key + QStringLiteral(".png");
}

} // namespace

QStringList ToolbarPictureKeys() {
    QStringList keys = DrawnKeys();
    keys << QString(kYahoo) << QString(kRakuten);
    return keys;
}

QPixmap ToolbarPicture(const QString& key, bool large) {
    // The grid's pictures register their own resource file on first use.
    if (key == kYahoo || key == kRakuten)
        (void)GridPictureIcon(GridPicture::TaskActive);
    const QString path = PicturePath(key, large);
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QIcon ToolbarIcon(const QString& key, bool large) {
    const QPixmap picture = ToolbarPicture(key, large);
    return picture.isNull() ? QIcon() : QIcon(picture);
}

QPixmap TimerAnimationFrame(int frame, bool large) {
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // plus 8 is 7, so frame 7; 8 gives frame 0.
    frame = ((frame % kTimerAnimationFrames) + kTimerAnimationFrames) % kTimerAnimationFrames;
    return ToolbarPicture(frame == 0 ? QStringLiteral("TIMER_ACTIVE")
                                     : QStringLiteral("TIMER_ACTIVE_%1").arg(frame),
                          large);
}

QPixmap PreviewPicture(const QString& key) {
    // Registered here too, since this function does not pass through PicturePath.
    static const bool registered = (InitToolbarResources(), true);
    (void)registered;
    if (key != QLatin1String("NO_IMAGE_SMALL") && key != QLatin1String("NO_IMAGE_LARGE"))
        return {};
    return QPixmap(QStringLiteral(":/preview/") + key + QStringLiteral(".png"));
}

} // namespace qv
