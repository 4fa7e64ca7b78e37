// Drag and drop of folders, MP3s and pictures.
#include "window/main_window.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/file_names.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

namespace gui {
namespace {

// Turns a drag of files and folders into the same form fields that the buttons fill. Both event
// handlers reduce the drag to local paths and sort them with dropped_kind; on the drop,
// apply_dropped_paths picks what to use, folders before MP3s and MP3s before pictures. A folder
// switches the window to batch mode, a single MP3 or a picture to single mode, and update_mode
// follows the change. Nothing is accepted while a conversion runs.
const QString MP3_EXTENSION = QStringLiteral(".mp3");

// Compares exactly, so the caller must pass the extension in lower case with its leading dot.
bool is_droppable_picture_extension(const QString& extension)
{
    static const QStringList extensions = {QStringLiteral(".jpeg"), QStringLiteral(".jpg"),
                                           QStringLiteral(".webp"), QStringLiteral(".png")};
    return extensions.contains(extension);
}

enum class DroppedKind { folder, mp3, picture, other };

// Decided by what is on disk now: a broken link or a file that vanished counts as other.
DroppedKind dropped_kind(const QString& path)
{
    const QFileInfo info(path);
    // Tested before the extension, so a folder whose name ends in .mp3 is still a folder.
    if (info.isDir())
        return DroppedKind::folder;
    if (!info.isFile())
        return DroppedKind::other;
    const QString extension = converter::lower_extension(info.fileName());
    if (extension == MP3_EXTENSION)
        return DroppedKind::mp3;
    if (is_droppable_picture_extension(extension))
        return DroppedKind::picture;
    return DroppedKind::other;
}

// The local paths of a drag, in drag order. Web links and other non-local URLs are left out.
QStringList local_paths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

// The canonical folder of the first MP3 when every MP3 lies in that same folder.
std::optional<QString> common_canonical_folder(const QStringList& mp3_paths)
{
    // A drop of a whole album names one folder thousands of times: resolve each spelling once.
    QHash<QString, QString> resolved;
    // Stays empty until the first path is resolved, so an empty list also gives no folder.
    std::optional<QString> first;
    for (const QString& path : mp3_paths) {
        const QString folder = QFileInfo(path).absolutePath();
        auto found = resolved.constFind(folder);
        // Either way found ends up pointing at the cached result. For MP3s in /m/a, /m/a and /m/b,
        // the second path reuses the entry of the first, and the third adds its own, differs and
        // ends the search.
        if (found == resolved.constEnd())
            found = resolved.insert(folder, converter::absolute_path(folder));
        if (!first)
            first = *found;
        else if (*found != *first)
            return std::nullopt;
    }
    return first;
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (is_conversion_running()) {
        event->ignore();
        return;
    }
    const QStringList paths = local_paths(event->mimeData());
    for (const QString& path : paths) {
        // One usable item is enough to accept the drag; unusable ones beside it are passed over
        // when dropped.
        if (dropped_kind(path) != DroppedKind::other) {
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (apply_dropped_paths(local_paths(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Returns true only when something was applied. A drop without usable items returns false
// silently, while a failure also returns false but has its message shown later.
bool MainWindow::apply_dropped_paths(const QStringList& paths)
{
    if (is_conversion_running() || paths.isEmpty())
        return false;

    QStringList folders, mp3_paths, pictures;
    // Appending keeps the drag order within each kind, so first() below means the first one
    // dragged.
    for (const QString& path : paths) {
        switch (dropped_kind(path)) {
        case DroppedKind::folder:
            folders.append(path);
            break;
        case DroppedKind::mp3:
            mp3_paths.append(path);
            break;
        case DroppedKind::picture:
            pictures.append(path);
            break;
        case DroppedKind::other:
            break;
        }
    }
    if (folders.isEmpty() && mp3_paths.isEmpty() && pictures.isEmpty())
        return false;

    QString failure;
    try {
        // The first folder wins and everything else is passed over: one folder dropped with three
        // MP3s and a picture uses the folder alone.
        if (!folders.isEmpty()) {
            apply_dropped_folder(folders.first());
        } else if (mp3_paths.size() >= 2) {
            // Only the shared folder is handed on, not the list of dropped files. MP3s from
            // different folders fall back to the first one in single mode.
            if (const auto folder = common_canonical_folder(mp3_paths))
                apply_dropped_folder(*folder);
            else
                apply_dropped_single_mp3(mp3_paths.first());
        } else if (mp3_paths.size() == 1) {
            apply_dropped_single_mp3(mp3_paths.first());
            // The picture must come second, because applying the MP3 fills the cover field too and
            // would replace the dropped picture.
            if (!pictures.isEmpty())
                apply_dropped_cover(pictures.first());
        } else {
            apply_dropped_cover(pictures.first());
        }
    } catch (const converter::ConversionError& error) {
        failure = error.message();
    } catch (...) {
        failure = converter::current_general_error_text();
    }

    if (failure.isEmpty())
        return true;
    // Shown once the drop has returned: a modal box inside the drop handler would keep the
    // file manager's drag waiting until the user closes it.
    const QString text = QStringLiteral("ドロップした項目を読み込めませんでした。\n\n%1").arg(failure);
    // A delay of 0 runs the lambda on a later pass of the event loop. Passing this as context
    // drops the call if the window is destroyed first, and text is captured by value because the
    // local is gone by then.
    QTimer::singleShot(
        0, this, [this, text] { QMessageBox::warning(this, QStringLiteral("ドラッグ＆ドロップ"), text); });
    return false;
}

void MainWindow::apply_dropped_folder(const QString& folder_path)
{
    const QString folder = converter::absolute_path(folder_path);
    // Checked again because the folder may have vanished since it was sorted. Throwing before the
    // first change leaves the mode and the fields as they were.
    if (!QFileInfo(folder).isDir())
        throw converter::ConversionError(QStringLiteral("ドロップされたフォルダーが見つかりません。"));
    batch_mode_radio->setChecked(true);
    single_mode_radio->setChecked(false);
    input_folder_edit->setText(windows_display_path(folder));
    if (auto_output_checkbox->isChecked())
        set_automatic_output_folder(folder);
    update_mode();
}

void MainWindow::apply_dropped_single_mp3(const QString& mp3_path)
{
    const QString mp3 = converter::absolute_path(mp3_path);
    const QFileInfo info(mp3);
    // The same conditions as in dropped_kind, applied to the path that absolute_path returned, and
    // again ahead of any change to the form.
    if (!info.isFile() || converter::lower_extension(info.fileName()) != MP3_EXTENSION)
        throw converter::ConversionError(QStringLiteral("MP3ファイルを確認できません。"));
    single_mode_radio->setChecked(true);
    batch_mode_radio->setChecked(false);
    // Fills the MP3, cover and output fields exactly as choosing the MP3 by button does.
    apply_selected_mp3(mp3);
    update_mode();
}

void MainWindow::apply_dropped_cover(const QString& picture_path)
{
    const QString picture = converter::absolute_path(picture_path);
    const QFileInfo info(picture);
    if (!info.isFile() || !is_droppable_picture_extension(converter::lower_extension(info.fileName())))
        throw converter::ConversionError(QStringLiteral("対応しているジャケット画像ではありません。"));
    single_mode_radio->setChecked(true);
    batch_mode_radio->setChecked(false);
    // Only the cover field changes, so an MP3 and an output path entered earlier remain.
    cover_edit->setText(windows_display_path(picture));
    update_mode();
}

} // namespace gui
