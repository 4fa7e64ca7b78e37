#include "engine/preview_still.h"

#include "engine/app_paths.h"
#include "engine/cover_acceptance.h"
#include "engine/errors.h"
#include "engine/info_panel.h"
#include "engine/input_messages.h"
#include "engine/lanczos_resize.h"
#include "engine/picture_loading.h"
#include "engine/png_writer.h"
#include "engine/profiles.h"
#include "engine/song_tags.h"
#include "engine/text_layout.h"
#include "engine/work_area.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

namespace converter {
namespace {

const QString PREVIEW_FAILED = QStringLiteral("変換前プレビューを作成できませんでした。");

// Deletes the preview's info panel however composing ends; a file that will not go is left
// for the work area's clean-up.
class RemoveOnExit {
public:
    explicit RemoveOnExit(QString path) : path_(std::move(path)) {}
    ~RemoveOnExit() { QFile::remove(path_); }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

private:
    QString path_;
};

// Nearest whole number with halves to the even neighbour, never below 1.
int fitted_side(int side, double ratio)
{
    return std::max(1, int(std::nearbyint(side * ratio)));
}

// Copies an RGB888 picture into an RGB888 frame at (x, y), clipped to the frame.
void paste(QImage& frame, const QImage& picture, int x, int y)
{
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + picture.width(), frame.width());
    const int bottom = std::min(y + picture.height(), frame.height());
    if (left >= right || top >= bottom)
        return;
    const size_t bytes = size_t(right - left) * 3;
    for (int row = top; row < bottom; ++row) {
        const uchar* from = picture.constScanLine(row - y) + size_t(left - x) * 3;
        std::memcpy(frame.scanLine(row) + size_t(left) * 3, from, bytes);
    }
}

// A JPEG or PNG cover passes the conversion's full decode first, so the preview never shows a
// cover that the conversion would refuse. Other formats are the image plug-ins' business.
void require_acceptable_cover(const QString& cover_file)
{
    if (full_decode_verdict(cover_file) == DecodeVerdict::Damaged)
        throw ImageError(QStringLiteral("damaged or oversized picture: '%1'").arg(cover_file));
}

QImage fitted_cover(const QString& cover_file, int cover_size)
{
    require_acceptable_cover(cover_file);
    const QImage cover = load_picture(cover_file);
    const double ratio = std::min(double(cover_size) / cover.width(), double(cover_size) / cover.height());
    QImage fitted =
        lanczos_resize(cover, fitted_side(cover.width(), ratio), fitted_side(cover.height(), ratio));
    if (fitted.isNull())
        throw ImageError(QStringLiteral("cannot scale picture: '%1'").arg(cover_file));
    return fitted;
}

QImage rgb_info_panel(const QString& info_file)
{
    QImage panel = load_picture(info_file);
    panel.convertTo(QImage::Format_RGB888);
    if (panel.isNull())
        throw ImageError(QStringLiteral("cannot convert info panel: '%1'").arg(info_file));
    return panel;
}

void compose_frame(const QImage& cover, const QString& info_file, const VideoProfile& profile,
                   const QString& preview_file)
{
    // A black canvas.
    QImage frame = make_canvas(profile.width, profile.height);
    paste(frame, cover, (profile.panel_width - cover.width()) / 2, (profile.height - cover.height()) / 2);
    paste(frame, rgb_info_panel(info_file), profile.panel_width, 0);

    write_png(frame, preview_file, PngDeflate::Stored);
}

} // namespace

QString create_preview_image(const QString& mp3_file, const QString& cover_file, const QString& profile_name)
{
    const QString mp3_path = absolute_path(mp3_file);
    const QString cover_path = absolute_path(cover_file);
    if (!QFileInfo(mp3_path).isFile())
        throw ConversionError(missing_mp3_message(mp3_path));
    if (!QFileInfo(cover_path).isFile())
        throw ConversionError(missing_cover_message(cover_path));
    const VideoProfile profile = get_profile(profile_name);
    const SongTags tags = get_tags(mp3_path);

    ensure_temp_dir();
    const QString info_file = preview_info_image_path(profile.name, mp3_path);
    const QString preview_file = preview_image_path(profile.name, mp3_path);
    const RemoveOnExit remove_info_panel(info_file);
    // Decoding and scaling the cover takes longest, so it runs beside the info panel's drawing.
    // An info panel failure still comes first: it is reported before the cover is looked at.
    std::future<QImage> cover = std::async(std::launch::async | std::launch::deferred,
                                           [&] { return fitted_cover(cover_path, profile.cover_size); });
    create_info_image(info_file, tags.title, tags.artist, tags.album, profile);
    try {
        compose_frame(cover.get(), info_file, profile, preview_file);
    } catch (const std::exception&) {
        throw ConversionError(PREVIEW_FAILED, std::current_exception());
    }
    return preview_file;
}

} // namespace converter
