// Single-song inputs: browse buttons, automatic cover, output naming, validation.
#include "window/main_window.h"

#include "engine/converter.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/profiles.h"
#include "engine/work_area.h"
#include "jobs/output_naming.h"
#include "window/settings_keys.h"
#include "window/standard_cover_declined.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>

namespace gui {
namespace {

QString trimmed_text(const QLineEdit* edit)
{
    return converter::trim_white_space(edit->text());
}

// Drops the folder first, then the extension, leaving the part that automatic output names are
// built from.
QString stem_of(const QString& path)
{
    return converter::split_file_name(file_name_part(path)).base;
}

// A look-up of the automatic cover that cannot be made (an unreadable folder, a work area that
// cannot be created) simply finds nothing: choosing an MP3 must never fail.
std::optional<converter::FoundCover> look_up_quietly(const QString& mp3_path)
{
    try {
        // validate_single_inputs calls find_cover without this option and outside any try, so a
        // failure that is silent here reaches the user there.
        return converter::find_cover(mp3_path, converter::UnlistableFolder::HoldsNoCovers);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The cover field's text for a found cover: its path, or the marker for the embedded picture.
QString displayed_cover(const converter::FoundCover& found)
{
    // The path of an extracted picture is not shown; validate_single_inputs turns the marker back
    // into a real file when the conversion needs one.
    return found.type == converter::COVER_TYPE_EMBEDDED ? MainWindow::EMBEDDED_COVER_MARKER
                                                        : gui::windows_display_path(found.path);
}

} // namespace

void MainWindow::select_mp3()
{
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("MP3ファイルを選択"), mp3_edit->text(), QStringLiteral("MP3ファイル (*.mp3)"));
    if (chosen.isEmpty())
        return;
    apply_selected_mp3(chosen);
}

// Refreshes cover and output for a new MP3. The folder comes from the chosen one, else from the
// current output, else from the MP3 itself: with D:/out/a.mp4 in the field and no chosen folder,
// picking E:/new/b.mp3 still saves into D:/out. The file name is always rebuilt, so one typed by
// hand is not kept.
void MainWindow::apply_selected_mp3(const QString& mp3_path)
{
    mp3_edit->setText(windows_display_path(mp3_path));
    apply_automatic_cover_for_mp3(mp3_path);

    QString folder;
    const QString output_text = trimmed_text(output_edit);
    if (single_output_folder)
        folder = *single_output_folder;
    else if (!output_text.isEmpty())
        folder = folder_part(output_text);
    else
        folder = folder_part(mp3_path);
    output_edit->setText(windows_display_path(build_single_output_path(mp3_path, folder)));
}

// Leaves the field empty when nothing is found. validate_single_inputs then tries the embedded
// picture and finally asks about the standard cover.
void MainWindow::apply_automatic_cover_for_mp3(const QString& mp3_path)
{
    QString cover_text;
    if (const std::optional<converter::FoundCover> found = look_up_quietly(mp3_path))
        cover_text = displayed_cover(*found);

    // Keeps textChanged from reaching connected slots, so an automatic cover is not handled as an
    // edit. The blocker restores the earlier state when it goes out of scope.
    const QSignalBlocker blocker(cover_edit);
    cover_edit->setText(cover_text);
}

void MainWindow::select_cover()
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("ジャケット画像を選択"), cover_edit->text(),
                                     QStringLiteral("画像ファイル (*.jpg *.jpeg *.png)"));
    if (!chosen.isEmpty())
        cover_edit->setText(windows_display_path(chosen));
}

void MainWindow::select_output()
{
    // The output name is built from the MP3's name, so a folder alone would not be enough to fill
    // the field.
    const QString mp3_text = trimmed_text(mp3_edit);
    if (mp3_text.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("保存先"),
                             QStringLiteral("先にMP3ファイルを選択してください。"));
        return;
    }
    const QString output_text = trimmed_text(output_edit);
    const QString start_folder = folder_part(output_text.isEmpty() ? mp3_text : output_text);
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("MP4の保存先フォルダーを選択"), start_folder);
    if (chosen.isEmpty())
        return;
    apply_selected_output_folder(chosen);
}

// Stores the folder straight away, whereas the other single-song fields wait for save_settings.
// From here on it takes precedence over the folder in the output field.
void MainWindow::apply_selected_output_folder(const QString& folder)
{
    single_output_folder = folder;
    output_edit->setText(windows_display_path(build_single_output_path(trimmed_text(mp3_edit), folder)));
    settings->setValue(KEY_SINGLE_OUTPUT_FOLDER, folder);
    settings->sync();
}

QString MainWindow::output_name_with_profile(const QString& mp3_path, const QString& profile_name)
{
    // The gui:: prefix is required: without it the name would find this member again and recurse
    // without end.
    return gui::output_name_with_profile(mp3_path, profile_name);
}

QString MainWindow::build_single_output_path(const QString& mp3_path, const QString& folder) const
{
    // The folder may come in the display form, so its separators are turned into forward slashes
    // before joining.
    return join_path(QDir::fromNativeSeparators(folder),
                     output_name_with_profile(mp3_path, get_selected_profile()));
}

void MainWindow::update_profile_description()
{
    update_single_output_for_profile();
}

// Follows a profile change only while the output still has an automatic name. With song.mp3, an
// output of D:/out/song_SD.mp4 matches the list and is renamed for the new profile in the same
// folder, while D:/out/best.mp4 stays untouched.
void MainWindow::update_single_output_for_profile()
{
    const QString mp3_text = trimmed_text(mp3_edit);
    const QString output_text = trimmed_text(output_edit);
    if (mp3_text.isEmpty() || output_text.isEmpty())
        return;
    const QString stem = stem_of(mp3_text);
    // The comparison is case-sensitive, so song_fhd.mp4 counts as a name typed by hand.
    const QStringList automatic_names = {stem + QStringLiteral(".mp4"), stem + QStringLiteral("_FHD.mp4"),
                                         stem + QStringLiteral("_SD.mp4")};
    if (!automatic_names.contains(file_name_part(output_text)))
        return;
    const QString renamed =
        join_path(folder_part(output_text), output_name_with_profile(mp3_text, get_selected_profile()));
    output_edit->setText(windows_display_path(renamed));
}

QString MainWindow::ask_standard_cover_for_single(const QString& mp3_path, const QString& profile_name)
{
    const auto answer = QMessageBox::question(
        this, QStringLiteral("ジャケット画像がありません"),
        QStringLiteral(
            "ジャケット画像がありません。\n標準画像を使用して変換しますか？\n\nYes：標準画像で続行\nNo："
            "変換せずメイン画面へ戻る"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Closing the box without an answer counts as No. The exception carries the refusal past the
    // validation code, so no caller has to check for an empty path.
    if (answer != QMessageBox::Yes)
        throw StandardCoverDeclined();
    return converter::create_standard_cover(mp3_path, profile_name);
}

// Checks the fields and returns MP3, cover, output and profile for the run. The returned cover can
// differ from the field, which keeps the marker while the tuple holds the extracted file. A cover
// path typed by the user is passed on without a check here.
std::tuple<QString, QString, QString, QString> MainWindow::validate_single_inputs()
{
    const QString mp3_text = trimmed_text(mp3_edit);
    const QString cover_text = trimmed_text(cover_edit);
    const QString output_text = trimmed_text(output_edit);
    const QString profile = get_selected_profile();

    if (mp3_text.isEmpty())
        throw converter::ConversionError(QStringLiteral("MP3ファイルを選択してください。"));
    if (output_text.isEmpty())
        throw converter::ConversionError(QStringLiteral("保存先を指定してください。"));
    const QString output_name = file_name_part(output_text);
    if (output_name.isEmpty())
        throw converter::ConversionError(QStringLiteral("保存先のファイル名を指定してください。"));

    const QString output_folder = folder_part(output_text);
    // Set before the cover steps below, which may extract or generate a picture. A bare file name
    // has no folder part, so "." stands for the current directory.
    converter::set_temp_directory(output_folder.isEmpty() ? QStringLiteral(".") : output_folder);

    const auto show_cover = [this](const QString& text) {
        const QSignalBlocker blocker(cover_edit);
        cover_edit->setText(text);
    };
    QString cover = cover_text;
    if (cover_text == EMBEDDED_COVER_MARKER) {
        // Looks again instead of relying on the earlier result: if the search now returns a
        // separate image file, that one is used and the field changes from the marker to its path.
        if (const std::optional<converter::FoundCover> found = converter::find_cover(mp3_text)) {
            cover = found->path;
            show_cover(displayed_cover(*found));
        } else {
            cover = ask_standard_cover_for_single(mp3_text, profile);
        }
    } else if (cover_text.isEmpty()) {
        if (auto embedded = converter::extract_embedded_cover(mp3_text)) {
            cover = *embedded;
            show_cover(EMBEDDED_COVER_MARKER);
        } else {
            cover = ask_standard_cover_for_single(mp3_text, profile);
        }
    }

    // The normalized path is written back to the field, so the user sees the same file the
    // conversion is given.
    const QString output = normalized_single_output(output_text, profile);
    output_edit->setText(windows_display_path(output));
    return {mp3_text, cover, output, profile};
}

QString MainWindow::normalized_single_output(const QString& output_path, const QString& profile_name)
{
    return gui::normalized_single_output(output_path, profile_name);
}

} // namespace gui
