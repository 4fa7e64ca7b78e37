// Batch inputs: input and output folders, the automatic output folder.
#include "window/main_window.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "jobs/output_naming.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

namespace gui {

namespace {

// Keeps the input and output folder fields of the batch page in step and hands them over as
// checked values. A folder picked in a dialog passes through windows_display_path into its field,
// and while auto_output_checkbox is ticked a picked input folder rewrites the output field as
// well. The edit fields themselves hold the state, so validate_batch_inputs reads them again and
// derives the automatic folder afresh.
const QString AUTOMATIC_OUTPUT_PLACEHOLDER =
    QStringLiteral("入力フォルダー選択後に「フォルダー名_MP4」を自動設定");
const QString CHOSEN_OUTPUT_PLACEHOLDER = QStringLiteral("任意の出力フォルダーを指定してください");

} // namespace

void MainWindow::select_input_folder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("入力フォルダーを選択"),
                                                             input_folder_edit->text());
    // A cancelled dialog returns an empty string, and the field then keeps its earlier folder.
    if (!folder.isEmpty())
        apply_chosen_input_folder(folder);
}

void MainWindow::apply_chosen_input_folder(const QString& folder)
{
    input_folder_edit->setText(windows_display_path(folder));
    if (auto_output_checkbox->isChecked())
        set_automatic_output_folder(folder);
}

void MainWindow::select_output_folder()
{
    // In automatic mode the output follows the input folder, so a folder picked here would be
    // overwritten by the next derivation.
    if (auto_output_checkbox->isChecked())
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("出力フォルダーを選択"),
                                                             output_folder_edit->text());
    if (!folder.isEmpty())
        apply_chosen_output_folder(folder);
}

void MainWindow::apply_chosen_output_folder(const QString& folder)
{
    output_folder_edit->setText(windows_display_path(folder));
}

void MainWindow::update_output_folder_mode(bool ticked)
{
    // Also runs while the batch page is being built, before the common controls exist.
    if (output_folder_edit)
        output_folder_edit->setReadOnly(ticked);
    // A disabled convert_button marks a running conversion, because set_controls_enabled switches
    // it off, so unticking must not revive the folder button then. While the button does not exist
    // yet it counts as enabled.
    if (output_folder_button)
        output_folder_button->setEnabled(!ticked && (!convert_button || convert_button->isEnabled()));
    if (!output_folder_edit)
        return;

    if (ticked) {
        const QString input =
            input_folder_edit ? converter::trim_white_space(input_folder_edit->text()) : QString();
        // White space alone counts as no input folder, so the field is emptied instead of
        // receiving a name derived from nothing.
        if (input.isEmpty())
            output_folder_edit->clear();
        else
            set_automatic_output_folder(input);
        output_folder_edit->setPlaceholderText(AUTOMATIC_OUTPUT_PLACEHOLDER);
    } else {
        // Unticking changes the placeholder only: a path derived earlier stays in the field, now
        // editable.
        output_folder_edit->setPlaceholderText(CHOSEN_OUTPUT_PLACEHOLDER);
    }
}

QString MainWindow::automatic_output_folder(const QString& input_folder)
{
    // The gui:: qualifier reaches the free function. The bare name would find this member and call
    // itself without end.
    return gui::automatic_output_folder(input_folder);
}

void MainWindow::set_automatic_output_folder(const QString& input_folder)
{
    output_folder_edit->setText(windows_display_path(automatic_output_folder(input_folder)));
}

std::tuple<QString, QString, QString> MainWindow::validate_batch_inputs()
{
    const QString input_folder = converter::trim_white_space(input_folder_edit->text());
    QString output_folder = converter::trim_white_space(output_folder_edit->text());
    if (input_folder.isEmpty())
        throw converter::ConversionError(QStringLiteral("入力フォルダーを選択してください。"));
    if (auto_output_checkbox->isChecked()) {
        // Derived again because the input text may have changed since the last derivation.
        // Whatever the output field held before is discarded, and the value is read back in its
        // display spelling.
        set_automatic_output_folder(input_folder);
        output_folder = output_folder_edit->text();
    }
    if (output_folder.isEmpty())
        throw converter::ConversionError(QStringLiteral("出力フォルダーを選択してください。"));
    return {input_folder, output_folder, get_selected_profile()};
}

} // namespace gui
