/*
 * Builds the converter's main window in code, with one page for a single song and one for a whole
 * folder, and fits the window to the screen. The constructor creates the mode radios and the page
 * stack first, then the pages and shared controls, and create_layout puts them together, so that
 * order must hold. Radio toggles lead to update_mode, which swaps the visible page and the convert
 * button's text. Sizing flows from the height of the tallest page, through the layout's size hint,
 * to limits taken from the screen's available area.
 */
#include "window/main_window.h"

#include "jobs/cancellable_worker.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace gui {
namespace {

// A screen below either limit gets the scrolling layout: 1366x728 counts as small, while exactly
// 1500x900 does not.
constexpr int SMALL_SCREEN_MIN_WIDTH = 1500;
constexpr int SMALL_SCREEN_MIN_HEIGHT = 900;

// The #PrimaryButton, #DangerButton and #SecondaryButton selectors match object names, which
// apply_windows11_style assigns. Renaming one side without the other silently drops that button's
// colours.
const char* const STYLE_SHEET = R"(
QMainWindow { background: #f6f7f9; }
QWidget { font-family: "Segoe UI", "Yu Gothic UI", "Meiryo UI"; font-size: 10.5pt; color: #1f1f1f; }
QGroupBox { background: #ffffff; border: 1px solid #dcdfe4; border-radius: 10px; margin-top: 14px; padding: 14px 12px 12px 12px; font-weight: 600; }
QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 6px; background: #f6f7f9; color: #2b2b2b; }
QLineEdit, QScrollArea { background: #ffffff; border: 1px solid #cfd3d9; border-radius: 8px; padding: 7px 9px; selection-background-color: #cfe4ff; selection-color: #111111; }
QLineEdit:focus { border: 1px solid #4c8bf5; }
QPushButton { background: #ffffff; border: 1px solid #c9cdd3; border-radius: 8px; padding: 8px 14px; min-height: 22px; }
QPushButton:hover { background: #f1f3f5; border-color: #b7bcc3; }
QPushButton:pressed { background: #e5e8eb; }
QPushButton:disabled { background: #f3f3f3; color: #999999; border-color: #dddddd; }
QPushButton#PrimaryButton { background: #0f6cbd; color: #ffffff; border: 1px solid #0f6cbd; font-weight: 600; }
QPushButton#PrimaryButton:hover { background: #115ea3; border-color: #115ea3; }
QPushButton#PrimaryButton:pressed { background: #0c3b5e; }
QPushButton#DangerButton { background: #ffffff; color: #b42318; border: 1px solid #e0b4af; font-weight: 600; }
QPushButton#DangerButton:hover { background: #fff1f0; border-color: #d08d87; }
QPushButton#SecondaryButton { background: #f8f9fa; }
QCheckBox, QRadioButton { spacing: 7px; }
QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px; }
QProgressBar { background: #e7eaee; border: 1px solid #d6dbe1; border-radius: 7px; text-align: center; min-height: 20px; color: #202020; font-weight: 600; }
QProgressBar::chunk { background: #78aede; border-radius: 7px; }
)";

// Qt matches style sheet rules when a widget is polished, so a later change of object name needs
// this unpolish and polish pair to take effect.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Gives the area left after taskbars and the like, or nullopt when there is no screen, which
// callers treat as "apply no screen limit".
std::optional<QSize> available_size(const QScreen* screen)
{
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry().size();
}

QFormLayout* make_form_layout(QGroupBox* group)
{
    // Passing the group to the constructor installs the layout on it, so the group owns the form
    // and callers need not delete it.
    auto* form = new QFormLayout(group);
    form->setContentsMargins(12, 10, 12, 10);
    form->setVerticalSpacing(6);
    form->setHorizontalSpacing(8);
    return form;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowIcon(QApplication::windowIcon());
    // These two strings select where the settings are stored; changing either one leaves
    // previously saved values behind.
    settings = new QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin"), this);
    setAcceptDrops(true);
    setWindowTitle(APP_WINDOW_TITLE);
    // Decided once, before create_layout reads it. Moving the window to another screen later does
    // not switch between the plain and scrolling layouts.
    use_small_screen_scroll = needs_small_screen_layout(available_size(QGuiApplication::primaryScreen()));
    setMinimumSize(700, 420);

    single_mode_radio = new QRadioButton(QStringLiteral("1曲変換"));
    // Checked before the signals are connected, because update_mode uses mode_stack and
    // convert_button, which do not exist yet.
    single_mode_radio->setChecked(true);
    batch_mode_radio = new QRadioButton(QStringLiteral("一括変換"));
    mode_group = new QButtonGroup(this);
    mode_group->setExclusive(true);
    mode_group->addButton(single_mode_radio);
    mode_group->addButton(batch_mode_radio);
    // A switch toggles both radios, so update_mode runs twice; it must stay harmless to repeat.
    connect(single_mode_radio, &QRadioButton::toggled, this, &MainWindow::update_mode);
    connect(batch_mode_radio, &QRadioButton::toggled, this, &MainWindow::update_mode);

    mode_stack = new QStackedWidget;
    // The order of these two calls fixes the stack indexes that update_mode relies on: 0 for the
    // single page, 1 for the batch page.
    create_single_page();
    create_batch_page();
    create_common_controls();
    create_layout();
    create_menu_bar();
    apply_windows11_style();
    load_settings();
    // Called directly so that the page, button text and stack height are right even if no radio
    // has toggled since the connections were made.
    update_mode();
    update_profile_description();

    apply_screen_appropriate_window_size();
    // Sizing is repeated once the event loop runs and again after 100 ms, since size hints can
    // change as the window is shown and styled. With this window as the timer's context, a pending
    // call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, &MainWindow::apply_screen_appropriate_window_size);
    QTimer::singleShot(100, this, &MainWindow::apply_screen_appropriate_window_size);
}

MainWindow::~MainWindow()
{
    // A window destroyed with a conversion still running (only in tests; closing is refused)
    // must not leave the thread running: ask the worker to stop and wait for it.
    if (worker)
        worker->request_cancel();
    if (worker_thread) {
        // quit() takes effect when control returns to the thread's event loop, hence the cancel
        // request beforehand. wait() has no timeout and blocks until the thread ends.
        worker_thread->quit();
        worker_thread->wait();
    }
}

void MainWindow::create_single_page()
{
    auto* page = new QWidget;
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(6);

    auto* group = new QGroupBox(QStringLiteral("1曲変換"));
    auto* form = make_form_layout(group);

    mp3_edit = new QLineEdit;
    mp3_button = new QPushButton(QStringLiteral("参照..."));
    cover_edit = new QLineEdit;
    cover_button = new QPushButton(QStringLiteral("参照..."));
    output_edit = new QLineEdit;
    output_button = new QPushButton(QStringLiteral("参照..."));
    form->addRow(QStringLiteral("MP3ファイル"), create_file_row(mp3_edit, mp3_button));
    form->addRow(QStringLiteral("ジャケット画像"), create_file_row(cover_edit, cover_button));
    form->addRow(QStringLiteral("保存先"), create_file_row(output_edit, output_button));

    connect(mp3_button, &QPushButton::clicked, this, &MainWindow::select_mp3);
    connect(cover_button, &QPushButton::clicked, this, &MainWindow::select_cover);
    connect(output_button, &QPushButton::clicked, this, &MainWindow::select_output);

    page_layout->addWidget(group);
    // The stack takes ownership of the page here, and with it the group, the form and the fields
    // inside.
    mode_stack->addWidget(page);
}

void MainWindow::create_batch_page()
{
    auto* page = new QWidget;
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);

    auto* group = new QGroupBox(QStringLiteral("一括変換"));
    auto* form = make_form_layout(group);

    input_folder_edit = new QLineEdit;
    input_folder_button = new QPushButton(QStringLiteral("参照..."));
    auto_output_checkbox = new QCheckBox(QStringLiteral("出力フォルダーを自動作成する"));
    auto_output_checkbox->setChecked(false);
    auto_output_checkbox->setToolTip(QStringLiteral(
        "チェックを入れた場合だけ、入力フォルダーと同じ階層に「入力フォルダー名_MP4」を自動設定します。"));
    output_folder_edit = new QLineEdit;
    output_folder_button = new QPushButton(QStringLiteral("参照..."));
    form->addRow(QStringLiteral("入力フォルダー"), create_file_row(input_folder_edit, input_folder_button));
    form->addRow(QString(), auto_output_checkbox);
    form->addRow(QStringLiteral("出力フォルダー"), create_file_row(output_folder_edit, output_folder_button));
    album_video_checkbox = new QCheckBox(QStringLiteral("アルバムを1本の動画にまとめる（チャプター付き）"));
    album_video_checkbox->setChecked(false);
    album_video_checkbox->setToolTip(QStringLiteral(
        "チェックを入れた場合、入力フォルダーのMP3を曲順につなげた1本の動画を、出力フォルダーに"
        "「入力フォルダー名_album_FHD.mp4」（SDでは_SD）として作成します。"
        "曲ごとのチャプターと、説明欄用のトラックリストも付きます。"));
    form->addRow(QString(), album_video_checkbox);

    connect(input_folder_button, &QPushButton::clicked, this, &MainWindow::select_input_folder);
    connect(output_folder_button, &QPushButton::clicked, this, &MainWindow::select_output_folder);
    connect(auto_output_checkbox, &QCheckBox::toggled, this, &MainWindow::update_output_folder_mode);

    page_layout->addWidget(group);
    mode_stack->addWidget(page);
    // The unchecked starting state emits no toggled signal, so the matching state of the output
    // folder row is applied by hand.
    update_output_folder_mode(auto_output_checkbox->isChecked());
}

// Returns a row without a parent; the form layout that receives it takes it over. The edit and the
// button become children of the row, so they live as long as it does.
QWidget* MainWindow::create_file_row(QLineEdit* edit, QPushButton* button)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A line edit takes drops itself and would type the file's URL into the field; files and
    // folders dropped anywhere on the window go to the window's own drop handling instead.
    edit->setAcceptDrops(false);
    layout->addWidget(edit);
    layout->addWidget(button);
    return row;
}

void MainWindow::create_common_controls()
{
    fhd_radio = new QRadioButton(QStringLiteral("FHD（1920×1080）"));
    // Set before connecting, so this first check does not call update_profile_description; the
    // constructor does that at its end.
    fhd_radio->setChecked(true);
    sd_radio = new QRadioButton(QStringLiteral("SD（720×480）"));
    profile_group = new QButtonGroup(this);
    profile_group->setExclusive(true);
    profile_group->addButton(fhd_radio);
    profile_group->addButton(sd_radio);
    connect(fhd_radio, &QRadioButton::toggled, this, &MainWindow::update_profile_description);
    connect(sd_radio, &QRadioButton::toggled, this, &MainWindow::update_profile_description);

    preview_button = new QPushButton(QStringLiteral("変換前プレビュー"));
    preview_button->setMinimumHeight(36);
    connect(preview_button, &QPushButton::clicked, this, &MainWindow::show_conversion_preview);

    convert_button = new QPushButton(QStringLiteral("MP4へ変換"));
    convert_button->setMinimumHeight(36);
    connect(convert_button, &QPushButton::clicked, this, &MainWindow::start_conversion);

    cancel_button = new QPushButton(QStringLiteral("キャンセル"));
    cancel_button->setMinimumHeight(36);
    // Hidden at the start, it still gets its place in create_layout, where a hidden widget takes
    // up no space.
    cancel_button->hide();
    connect(cancel_button, &QPushButton::clicked, this, &MainWindow::request_conversion_cancel);

    log_folder_button = new QPushButton(QStringLiteral("ログフォルダーを開く"));
    log_folder_button->setMinimumHeight(36);
    connect(log_folder_button, &QPushButton::clicked, this, &MainWindow::open_log_folder);

    progress_bar = new QProgressBar;
    // A range of 0 to 1 with value 0 shows an idle bar at 0%. A range of 0 to 0 would make Qt show
    // a moving busy indicator instead.
    progress_bar->setRange(0, 1);
    progress_bar->setValue(0);
    progress_bar->setFormat(QStringLiteral("%p%"));
}

// Arranges widgets made earlier, so the pages and common controls must already exist. Adding them
// to layouts under content_widget also gives them their parent.
void MainWindow::create_layout()
{
    content_widget = new QWidget;
    auto* main_layout = new QVBoxLayout(content_widget);
    main_layout->setContentsMargins(10, 8, 10, 8);
    main_layout->setSpacing(6);

    auto* header_layout = new QHBoxLayout;
    header_layout->setContentsMargins(0, 0, 0, 0);
    auto* title_label = new QLabel(QStringLiteral("Kovalin"));
    title_label->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    header_layout->addWidget(title_label);
    header_layout->addStretch();
    header_layout->addWidget(new QLabel(QStringLiteral("Ver.1.0")));
    main_layout->addLayout(header_layout);

    auto* option_row = new QHBoxLayout;
    option_row->setContentsMargins(0, 0, 0, 0);
    option_row->setSpacing(6);

    auto* mode_group_box = new QGroupBox(QStringLiteral("変換方法"));
    mode_group_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* mode_layout = new QHBoxLayout(mode_group_box);
    mode_layout->setContentsMargins(12, 8, 12, 8);
    mode_layout->setSpacing(10);
    mode_layout->addWidget(single_mode_radio);
    mode_layout->addWidget(batch_mode_radio);
    mode_layout->addStretch();
    // Both option boxes use stretch 1, so they share the row's width evenly.
    option_row->addWidget(mode_group_box, 1);

    auto* size_group = new QGroupBox(QStringLiteral("出力サイズ"));
    size_group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* size_layout = new QVBoxLayout(size_group);
    size_layout->setContentsMargins(12, 8, 12, 8);
    size_layout->setSpacing(4);
    auto* radio_layout = new QHBoxLayout;
    radio_layout->setContentsMargins(0, 0, 0, 0);
    radio_layout->setSpacing(10);
    radio_layout->addWidget(fhd_radio);
    radio_layout->addWidget(sd_radio);
    radio_layout->addStretch();
    size_layout->addLayout(radio_layout);
    option_row->addWidget(size_group, 1);
    main_layout->addLayout(option_row);

    mode_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    main_layout->addWidget(mode_stack, 0);

    auto* action_row = new QHBoxLayout;
    action_row->setContentsMargins(0, 0, 0, 0);
    action_row->setSpacing(6);
    action_row->addWidget(preview_button, 1);
    action_row->addWidget(convert_button, 1);
    action_row->addWidget(log_folder_button, 1);
    main_layout->addLayout(action_row);
    main_layout->addWidget(cancel_button);
    main_layout->addWidget(progress_bar);

    if (use_small_screen_scroll) {
        main_scroll_area = new QScrollArea;
        // Lets the content grow with the viewport; scroll bars appear once the viewport is smaller
        // than the content's minimum size.
        main_scroll_area->setWidgetResizable(true);
        main_scroll_area->setFrameShape(QFrame::NoFrame);
        main_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        main_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        main_scroll_area->setWidget(content_widget);
        setCentralWidget(main_scroll_area);
    } else {
        // Null marks the plain layout, in which content_widget is itself the central widget.
        main_scroll_area = nullptr;
        setCentralWidget(content_widget);
    }
}

QString MainWindow::get_selected_profile() const
{
    // FHD is the fallback: any state in which the SD radio is not checked yields "FHD".
    return sd_radio->isChecked() ? QStringLiteral("SD") : QStringLiteral("FHD");
}

bool MainWindow::is_batch_mode() const
{
    return batch_mode_radio->isChecked();
}

void MainWindow::update_mode()
{
    if (is_batch_mode()) {
        mode_stack->setCurrentIndex(1);
        convert_button->setText(QStringLiteral("一括変換を開始"));
    } else {
        mode_stack->setCurrentIndex(0);
        convert_button->setText(QStringLiteral("MP4へ変換"));
    }
    adjust_mode_stack_height();
    repolish(convert_button);
}

// Fixes the stack at the height of its tallest page, so switching modes does not make the controls
// below jump. With page hints of 150 and 210, both modes use 210.
void MainWindow::adjust_mode_stack_height()
{
    int tallest = 0;
    for (int index = 0; index < mode_stack->count(); ++index) {
        QWidget* page = mode_stack->widget(index);
        if (!page)
            continue;
        // Recalculates the page's layout now; otherwise the hint read next could predate recent
        // changes, above all on the page that is not showing.
        if (page->layout())
            page->layout()->activate();
        tallest = std::max(tallest, page->sizeHint().height());
    }
    // With no pages, or only empty hints, the height is left as it was rather than collapsed to
    // zero.
    if (tallest > 0)
        mode_stack->setFixedHeight(tallest);
}

// An unknown screen counts as large enough, so the window then gets the plain layout.
bool MainWindow::needs_small_screen_layout(std::optional<QSize> available)
{
    if (!available)
        return false;
    return available->width() < SMALL_SCREEN_MIN_WIDTH || available->height() < SMALL_SCREEN_MIN_HEIGHT;
}

// Turns the content's hint into a window size. A hint of 900x700 on an available area of 800x600
// first becomes 900x746, then is cut to 760x540. The floors of 700 and 480 win over the screen, so
// on a very small one the result can exceed the available area. Without a screen, the height has
// no upper limit.
QSize MainWindow::screen_appropriate_size(QSize hint, std::optional<QSize> available)
{
    int width = std::max(760, std::min(900, hint.width() + 24));
    int height = std::max(480, hint.height() + 46);
    if (available) {
        width = std::min(width, std::max(700, available->width() - 40));
        height = std::min(height, std::max(480, available->height() - 60));
    }
    return {width, height};
}

void MainWindow::apply_screen_appropriate_window_size()
{
    // Must come before the hint is read, because the stack's fixed height is part of it.
    adjust_mode_stack_height();
    QSize hint;
    if (QLayout* layout = content_widget->layout()) {
        layout->activate();
        // Lets pending layout and style events finish before the hint is read. Other queued events
        // are handled here too, so their handlers can run in the middle of this method.
        QApplication::processEvents();
        hint = layout->sizeHint();
    } else {
        hint = content_widget->sizeHint();
    }
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    resize(screen_appropriate_size(hint, available_size(screen)));
}

void MainWindow::center_on_screen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes the title bar and borders, and move() places the frame's corner, so the
    // whole window is centred rather than just its contents. Without a screen, the position stays
    // unchanged.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void MainWindow::apply_windows11_style()
{
    // Names are assigned before the style sheet is set so that its selectors can find them. Two
    // buttons share SecondaryButton, so that name does not identify a single widget.
    convert_button->setObjectName(QStringLiteral("PrimaryButton"));
    cancel_button->setObjectName(QStringLiteral("DangerButton"));
    preview_button->setObjectName(QStringLiteral("SecondaryButton"));
    log_folder_button->setObjectName(QStringLiteral("SecondaryButton"));
    setStyleSheet(QString::fromUtf8(STYLE_SHEET));
    for (QWidget* button : {static_cast<QWidget*>(convert_button), static_cast<QWidget*>(cancel_button),
                            static_cast<QWidget*>(preview_button), static_cast<QWidget*>(log_folder_button)})
        repolish(button);
}

} // namespace gui
