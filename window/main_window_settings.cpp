// Remembered settings: restored at construction, saved when the window closes.
#include "window/main_window.h"

#include "engine/errors.h"
#include "engine/file_names.h"
#include "window/settings_keys.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>

namespace gui {
namespace {

// Stored as the value of KEY_CONVERSION_MODE. load_settings compares with the batch text exactly,
// so any other text selects single mode.
const QString MODE_BATCH = QStringLiteral("batch");
const QString MODE_SINGLE = QStringLiteral("single");

// A text key; anything that is not a text (a list, a number, a damaged entry) reads as the default.
QString read_text(const QSettings& settings, const QString& key, const QString& fallback = QString())
{
    // A missing key gives an invalid QVariant, which matches neither type below and so ends in the
    // fallback.
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return fallback;
}

// A boolean key. The native stores keep booleans as the texts "true" and "false".
bool read_bool(const QSettings& settings, const QString& key, bool fallback)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        // Case and outer spaces are ignored, so " True " reads as true, while "1" or "yes" matches
        // neither text and gives the fallback.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return fallback;
}

} // namespace

// Reads every key into a local before touching a widget, so a slot triggered by one of the setters
// below cannot alter a value still to be read.
void MainWindow::load_settings()
{
    const QString mode = read_text(*settings, KEY_CONVERSION_MODE, MODE_SINGLE);
    const QString profile = read_text(*settings, KEY_OUTPUT_PROFILE, QStringLiteral("FHD"));
    const bool auto_output = read_bool(*settings, KEY_AUTO_OUTPUT_FOLDER, false);
    const bool album_video = read_bool(*settings, KEY_ALBUM_VIDEO, false);
    const QString batch_input = read_text(*settings, KEY_BATCH_INPUT_FOLDER);
    const QString batch_output = read_text(*settings, KEY_BATCH_OUTPUT_FOLDER);
    const QString output_folder = read_text(*settings, KEY_SINGLE_OUTPUT_FOLDER);
    const QString mp3_file = read_text(*settings, KEY_SINGLE_MP3_FILE);
    const QString cover_file = read_text(*settings, KEY_SINGLE_COVER_FILE);
    const QString output_file = read_text(*settings, KEY_SINGLE_OUTPUT_FILE);

    // An empty text becomes nullopt, meaning no folder was chosen; apply_selected_mp3 then takes
    // the folder from the output field or from the MP3.
    single_output_folder = output_folder.isEmpty() ? std::nullopt : std::optional<QString>(output_folder);

    if (mode == MODE_BATCH)
        batch_mode_radio->setChecked(true);
    else
        single_mode_radio->setChecked(true);

    // Any text other than "SD" selects FHD. The profile has to be set before the output path is
    // built further down, because build_single_output_path asks for the selected profile.
    if (profile == QLatin1String("SD"))
        sd_radio->setChecked(true);
    else
        fhd_radio->setChecked(true);

    input_folder_edit->setText(windows_display_path(batch_input));
    auto_output_checkbox->setChecked(auto_output);
    // In automatic mode the output folder is derived again from the input folder and the stored
    // one is ignored. Without an input folder there is nothing to derive from, so the stored text
    // is shown even though the box is checked.
    if (auto_output && !batch_input.isEmpty())
        set_automatic_output_folder(batch_input);
    else
        output_folder_edit->setText(windows_display_path(batch_output));
    update_output_folder_mode(auto_output);
    album_video_checkbox->setChecked(album_video);

    if (mp3_file.isEmpty())
        return;
    // The stored cover and output belonged to an MP3 that is no longer there, so all three fields
    // are emptied together.
    if (!QFileInfo(mp3_file).isFile()) {
        mp3_edit->clear();
        cover_edit->clear();
        output_edit->clear();
        return;
    }
    mp3_edit->setText(windows_display_path(mp3_file));
    // The marker for an embedded picture is not a path, so it takes the look-up branch, as do an
    // empty entry and a cover file that has since vanished.
    if (cover_file != EMBEDDED_COVER_MARKER && !cover_file.isEmpty() && QFileInfo(cover_file).isFile()) {
        cover_edit->setText(windows_display_path(cover_file));
    } else {
        // Runs while the window is being built: a folder that cannot be searched must not stop
        // the start, it just leaves the cover to be chosen again.
        try {
            apply_automatic_cover_for_mp3(mp3_file);
        } catch (...) {
            cover_edit->clear();
        }
    }
    // A stored output path wins over one built from the chosen folder. With neither, the output
    // field is left as it is.
    if (!output_file.isEmpty())
        output_edit->setText(windows_display_path(output_file));
    else if (single_output_folder)
        output_edit->setText(windows_display_path(build_single_output_path(mp3_file, *single_output_folder)));
}

void MainWindow::save_settings()
{
    const QString output_text = converter::trim_white_space(output_edit->text());
    QString output_folder;
    // The chosen folder wins; otherwise the folder of the current output is saved, so
    // D:/out/song_FHD.mp4 stores D:/out. load_settings puts this value into single_output_folder,
    // so after a restart a derived folder counts as a chosen one.
    if (single_output_folder)
        output_folder = *single_output_folder;
    else if (!output_text.isEmpty())
        output_folder = windows_display_path(QFileInfo(output_text).path());

    settings->setValue(KEY_CONVERSION_MODE, is_batch_mode() ? MODE_BATCH : MODE_SINGLE);
    settings->setValue(KEY_OUTPUT_PROFILE, get_selected_profile());
    settings->setValue(KEY_AUTO_OUTPUT_FOLDER, auto_output_checkbox->isChecked());
    settings->setValue(KEY_ALBUM_VIDEO, album_video_checkbox->isChecked());
    settings->setValue(KEY_BATCH_INPUT_FOLDER, converter::trim_white_space(input_folder_edit->text()));
    settings->setValue(KEY_BATCH_OUTPUT_FOLDER, converter::trim_white_space(output_folder_edit->text()));
    settings->setValue(KEY_SINGLE_OUTPUT_FOLDER, output_folder);
    settings->setValue(KEY_SINGLE_MP3_FILE, converter::trim_white_space(mp3_edit->text()));
    settings->setValue(KEY_SINGLE_COVER_FILE, converter::trim_white_space(cover_edit->text()));
    settings->setValue(KEY_SINGLE_OUTPUT_FILE, output_text);
    // Writes pending changes at once instead of leaving them to the event loop, which may be about
    // to end when this runs during shutdown.
    settings->sync();
}

} // namespace gui
