#include "engine/preview_still.h"

#include "engine/app_paths.h"
#include "engine/cover_acceptance.h"
#include "engine/errors.h"
#include "engine/info_panel.h"
#include "engine/input_messages.h"
#include "engine/jpeg_rows.h"
#include "engine/lanczos_resize.h"
#include "engine/picture_loading.h"
#include "engine/png_rows.h"
#include "engine/png_writer.h"
#include "engine/profiles.h"
#include "engine/read_ahead_rows.h"
#include "engine/row_handoff.h"
#include "engine/song_tags.h"
#include "engine/work_area.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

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

// Copies count pixels of 0xAARRGGBB words into an RGB row.
void put_rgb(uchar* rgb, const QRgb* pixels, int count)
{
    for (int x = 0; x < count; ++x, rgb += 3) {
        rgb[0] = uchar(qRed(pixels[x]));
        rgb[1] = uchar(qGreen(pixels[x]));
        rgb[2] = uchar(qBlue(pixels[x]));
    }
}

// A JPEG or PNG cover passes the conversion's full decode first, so the preview never shows a
// cover that the conversion would refuse. Other formats are the image plug-ins' business.
void require_acceptable_cover(const QString& cover_file)
{
    if (full_decode_verdict(cover_file) == DecodeVerdict::Damaged)
        throw ImageError(QStringLiteral("damaged or oversized picture: '%1'").arg(cover_file));
}

// Thrown to the composing thread when a streaming decoder stumbled over the cover: the frame is
// then composed again from the cover decoded whole.
struct CoverStumbled {};

void scale_into_square(PictureRows& cover, int cover_size, RowHandoff& fitted)
{
    const double ratio = std::min(double(cover_size) / cover.width(), double(cover_size) / cover.height());
    LanczosScaler scaler(cover, fitted_side(cover.width(), ratio), fitted_side(cover.height(), ratio));
    fitted.start(scaler.width(), scaler.height());
    for (int y = 0; y < scaler.height(); ++y) {
        scaler.next_row(fitted.row(y));
        fitted.row_written();
    }
    fitted.finish();
}

// The checked whole-picture way: the full decode's verdict, then the picture decoded whole.
void scale_whole_cover(const QString& cover_file, int cover_size, RowHandoff& fitted)
{
    require_acceptable_cover(cover_file);
    ImageRows whole(load_picture(cover_file));
    scale_into_square(whole, cover_size, fitted);
}

// Runs on a thread of its own, handing the fitted cover to the frame row by row. JPEG and PNG
// covers stream from their files through the scaler, so the full-size picture never exists in
// memory. The streaming decoders give up at any warning or error, so a cover they read to its
// end has passed the full decode too. Files that they leave alone take the whole-picture way
// here; when they stumble, the composing thread starts again that way (CoverStumbled), which
// gives the same pixels, or the refusal.
void scale_cover(const QString& cover_file, int cover_size, RowHandoff& fitted)
{
    try {
        std::unique_ptr<PictureRows> streamed = open_streamed_jpeg(cover_file);
        if (!streamed)
            streamed = open_streamed_png(cover_file);
        if (!streamed) {
            scale_whole_cover(cover_file, cover_size, fitted);
            return;
        }
        // Decoding takes about as long as scaling: the rows are decoded ahead on a thread of
        // their own while the scaler works on the rows before them.
        ReadAheadRows decoded_ahead(std::move(streamed));
        try {
            scale_into_square(decoded_ahead, cover_size, fitted);
        } catch (const ImageError&) {
            fitted.fail(std::make_exception_ptr(CoverStumbled{}));
        }
    } catch (...) {
        fitted.fail(std::current_exception());
    }
}

// The info panel as it was written: our own 8-bit RGB PNG, which streams; anything else that
// stands in its place is decoded whole.
std::unique_ptr<PictureRows> open_info_panel(const QString& info_file)
{
    if (std::unique_ptr<PictureRows> streamed = open_streamed_png(info_file))
        return streamed;
    return std::make_unique<ImageRows>(load_picture(info_file));
}

// Writes the frame row by row, each cover row as soon as it is scaled: black, the cover centred
// in the left panel, the info panel unscaled from x = panel_width, both clipped to the frame.
// Neither the frame nor the decoded info panel is ever held whole.
void compose_frame(RowHandoff& fitted_cover, const QString& info_file, const VideoProfile& profile,
                   const QString& preview_file, PngDeflate deflate)
{
    const std::unique_ptr<PictureRows> panel = open_info_panel(info_file);
    const QSize cover = fitted_cover.size();
    const int cover_left = (profile.panel_width - cover.width()) / 2;
    const int cover_top = (profile.height - cover.height()) / 2;
    const int cover_from = std::max(0, -cover_left);
    const int cover_columns = std::min(cover.width(), profile.width - cover_left) - cover_from;
    const int panel_columns = std::clamp(profile.width - profile.panel_width, 0, panel->width());

    PngWriter frame(preview_file, profile.width, profile.height, deflate);
    std::vector<uchar> line(size_t(profile.width) * 3);
    std::vector<QRgb> panel_row(size_t(panel->width()));
    for (int y = 0; y < profile.height; ++y) {
        std::fill(line.begin(), line.end(), uchar(0));
        const int cover_row = y - cover_top;
        if (cover_row >= 0 && cover_row < cover.height() && cover_columns > 0)
            std::memcpy(line.data() + size_t(cover_left + cover_from) * 3,
                        fitted_cover.written_row(cover_row) + size_t(cover_from) * 3,
                        size_t(cover_columns) * 3);
        if (y < panel->height()) {
            panel->read_row(panel_row.data());
            put_rgb(line.data() + size_t(profile.panel_width) * 3, panel_row.data(), panel_columns);
        }
        frame.write_row(line.data());
    }
    frame.finish();
}

} // namespace

QString create_preview_image(const QString& mp3_file, const QString& cover_file, const QString& profile_name,
                             const std::atomic<bool>* cancel_event, PngDeflate deflate)
{
    const auto throw_if_cancelled = [cancel_event] {
        if (cancel_event && cancel_event->load())
            throw ConversionCancelled();
    };
    const QString mp3_path = absolute_path(mp3_file);
    const QString cover_path = absolute_path(cover_file);
    if (!QFileInfo(mp3_path).isFile())
        throw ConversionError(missing_mp3_message(mp3_path));
    if (!QFileInfo(cover_path).isFile())
        throw ConversionError(missing_cover_message(cover_path));
    const VideoProfile profile = get_profile(profile_name);
    const SongTags tags = get_tags(mp3_path);
    throw_if_cancelled();

    ensure_temp_dir();
    const QString info_file = preview_info_image_path(profile.name, mp3_path);
    const QString preview_file = preview_image_path(profile.name, mp3_path);
    const RemoveOnExit remove_info_panel(info_file);
    // Decoding and scaling the cover takes longest, so it runs beside the info panel's drawing
    // and the frame's writing. An info panel failure still comes first: it is reported before
    // the cover is looked at. The hand-off outlives the scaling thread (declared first).
    RowHandoff fitted_cover;
    const std::future<void> scaling =
        std::async(std::launch::async, [&] { scale_cover(cover_path, profile.cover_size, fitted_cover); });
    create_info_image(info_file, tags.title, tags.artist, tags.album, profile);
    throw_if_cancelled();
    try {
        try {
            compose_frame(fitted_cover, info_file, profile, preview_file, deflate);
        } catch (const CoverStumbled&) {
            RowHandoff whole_cover;
            scale_whole_cover(cover_path, profile.cover_size, whole_cover);
            compose_frame(whole_cover, info_file, profile, preview_file, deflate);
        }
    } catch (const std::exception&) {
        throw ConversionError(PREVIEW_FAILED, std::current_exception());
    }
    return preview_file;
}

} // namespace converter
