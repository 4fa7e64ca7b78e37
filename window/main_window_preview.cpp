// The preview dialog: the video's still frame before converting.
#include "window/main_window.h"

#include "engine/converter.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/work_area.h"
#include "window/responsive_preview_label.h"
#include "window/standard_cover_declined.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace gui {
namespace {

const QString PREVIEW_FAILED_TITLE = QStringLiteral("プレビューできません");

// Shows the frame in a modal dialog and releases every widget and the picture before returning,
// so that nothing refers to the preview's files when the work area is cleaned afterwards.
void run_preview_dialog(MainWindow* window, QPixmap pixmap, const QString& note, const QString& profile_name)
{
    QPointer<QDialog> dialog = new QDialog(window);
    const auto delete_dialog = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->setWindowTitle(QStringLiteral("変換前プレビュー - %1").arg(profile_name));
    const QScreen* screen = window->screen();
    dialog->resize(MainWindow::preview_dialog_size(
        window->height(), screen ? std::optional<QSize>(screen->availableGeometry().size()) : std::nullopt));
    dialog->setMinimumSize(700, 500);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowMaximizeButtonHint);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* note_label = new QLabel(note);
    note_label->setWordWrap(true);
    layout->addWidget(note_label);

    auto* scroll_area = new QScrollArea;
    scroll_area->setFrameShape(QFrame::NoFrame);
    scroll_area->setWidgetResizable(true);
    auto* container = new QWidget;
    auto* container_layout = new QVBoxLayout(container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    auto* image_label = new ResponsivePreviewLabel(pixmap);
    container_layout->addWidget(image_label);
    scroll_area->setWidget(container);
    layout->addWidget(scroll_area, 1);

    auto* close_button = new QPushButton(QStringLiteral("閉じる"));
    QObject::connect(close_button, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close_button);

    dialog->exec();

    if (!dialog)
        return;
    image_label->release_pixmap();
    std::unique_ptr<QWidget> taken(scroll_area->takeWidget());
    taken.reset();
    pixmap = QPixmap();
}

} // namespace

QSize MainWindow::preview_dialog_size(int window_height, std::optional<QSize> available)
{
    int height = std::max(520, window_height);
    int width = std::max(760, (height - 150) * 16 / 9 + 40);
    if (available) {
        height = std::min(height, std::max(500, available->height() - 60));
        width = std::min(width, std::max(700, available->width() - 40));
    }
    return {width, height};
}

std::tuple<QString, QString, QString> MainWindow::resolve_single_preview_inputs()
{
    const QString mp3_path = converter::trim_white_space(mp3_edit->text());
    const QString cover_text = converter::trim_white_space(cover_edit->text());
    const QString output_text = converter::trim_white_space(output_edit->text());
    const QString profile_name = get_selected_profile();
    if (mp3_path.isEmpty())
        throw converter::ConversionError(QStringLiteral("MP3ファイルを選択してください。"));
    if (!output_text.isEmpty())
        converter::set_temp_directory(QFileInfo(output_text).path());

    // The same order as the validation before a conversion, but no field is rewritten.
    QString cover_path;
    if (cover_text == EMBEDDED_COVER_MARKER) {
        if (const std::optional<converter::FoundCover> found = converter::find_cover(mp3_path))
            cover_path = found->path;
        else
            cover_path = ask_standard_cover_for_single(mp3_path, profile_name);
    } else if (cover_text.isEmpty()) {
        if (auto embedded = converter::extract_embedded_cover(mp3_path))
            cover_path = *embedded;
        else
            cover_path = ask_standard_cover_for_single(mp3_path, profile_name);
    } else {
        cover_path = cover_text;
    }
    return {mp3_path, cover_path, profile_name};
}

std::tuple<QString, QString, QString> MainWindow::resolve_batch_preview_inputs()
{
    const auto [input_folder, output_folder, profile_name] = validate_batch_inputs();
    // An automatic output folder that does not exist yet is not created just for a preview.
    if (auto_output_checkbox->isChecked() && !QFileInfo::exists(output_folder))
        converter::reset_temp_directory();
    else
        converter::set_temp_directory(output_folder);

    if (album_video_checkbox->isChecked()) {
        // The album's first song with the album's cover, the standard one when it has none.
        const converter::AlbumPlan album =
            converter::plan_album(input_folder, converter::AlbumOptions{{}, true});
        return {album.tracks.front().mp3_file, converter::album_cover_file(album, profile_name),
                profile_name};
    }
    const converter::BatchPlan plan = converter::build_batch_items(input_folder, output_folder, profile_name);
    if (plan.items.empty())
        throw converter::ConversionError(QStringLiteral("プレビューできる変換対象がありません。"));
    const converter::BatchItem& first = plan.items.front();
    return {first.mp3_file, converter::extract_item_cover(first), profile_name};
}

void MainWindow::show_conversion_preview()
{
    // The work area is shared with a running conversion; the button is disabled then anyway.
    if (is_conversion_running())
        return;
    const auto clean_up = qScopeGuard([] { converter::cleanup_temp_files(); });

    QString failure;
    try {
        QString mp3_path, cover_path, profile_name, note;
        if (is_batch_mode()) {
            std::tie(mp3_path, cover_path, profile_name) = resolve_batch_preview_inputs();
            note = (album_video_checkbox->isChecked() ? QStringLiteral("アルバム動画の先頭曲：%1")
                                                      : QStringLiteral("一括変換の先頭曲：%1"))
                       .arg(QFileInfo(mp3_path).fileName());
        } else {
            std::tie(mp3_path, cover_path, profile_name) = resolve_single_preview_inputs();
            note = QFileInfo(mp3_path).fileName();
        }
        const QString still_path = converter::create_preview_image(mp3_path, cover_path, profile_name);
        // Through QImage: QPixmap's own loading would keep the frame in the pixmap cache, keyed
        // by a time stamp in seconds, and could show a stale frame for a quick second preview.
        QPixmap pixmap = QPixmap::fromImage(QImage(still_path));
        if (pixmap.isNull())
            throw converter::ConversionError(QStringLiteral("プレビュー画像を読み込めませんでした。"));
        run_preview_dialog(this, std::move(pixmap), note, profile_name);
    } catch (const StandardCoverDeclined&) {
        return;
    } catch (const converter::ConversionError& error) {
        failure = error.message();
    } catch (...) {
        failure = converter::current_general_error_text();
    }
    if (!failure.isEmpty())
        QMessageBox::warning(this, PREVIEW_FAILED_TITLE, failure);
}

} // namespace gui
