#pragma once
// The picture viewer of the item preview: a borderless window with a thin frame showing one of
// the item's (up to three) pictures at full size, with an option button per picture that has
// one. It sits centred over the main window, 64 px below its top; a click on it closes it.
#include "sites/ItemInfo.h"

#include <QFrame>
#include <QString>
#include <array>
#include <functional>

class QLabel;
class QRadioButton;

namespace qv {

class FormPict : public QFrame {
    Q_OBJECT
public:
    static constexpr int kTimeLimitSeconds = 30;
    static constexpr int kBelowMainTop = 64;
    using PictureFetcher = std::function<QByteArray(const QString& url, int timeoutSeconds)>;

    // mainWindow: the window it is placed over (and stays above); pictureFile: where the
    // downloaded picture is written ("" keeps no file).
    FormPict(QWidget* mainWindow, PictureFetcher fetcher, QString pictureFile);

    // Shows the viewer for the item's pictures with `current` chosen: its picture, or
    // "この商品には拡大画像ファイルがありません。" when it has none.
    void Open(const std::array<ItemImage, 3>& images, int current);
    // The option of picture n was chosen: downloads and shows it.
    void ShowImage(int image);

    QRadioButton* Option(int image) const { return m_options[size_t(image)]; }
    // The picture number shown, -1 for the message.
    int ShownImage() const { return m_shown; }
    QString MessageText() const;
    QSize PictureSize() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Place();

    QWidget* m_main;
    PictureFetcher m_fetch;
    QString m_file;
    std::array<ItemImage, 3> m_images;
    std::array<QRadioButton*, 3> m_options{};
    QLabel* m_picture = nullptr;
    int m_shown = -1;
};

} // namespace qv
