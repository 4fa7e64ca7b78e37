#pragma once

#include "jobs/display_path.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>
#include <tuple>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSettings;
class QStackedWidget;
class QThread;
class QWidget;

namespace gui {

class CancellableWorker;

inline const QString APP_WINDOW_TITLE = QStringLiteral("Kovalin  Ver.1.0");

// The application's only main window. Its behaviour is split by concern over several source
// files (main_window_*.cpp); this header lists every member in one place.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- shell (main_window.cpp) ---------------------------------------------------------
    QString get_selected_profile() const;
    bool is_batch_mode() const;
    void center_on_screen();
    void apply_screen_appropriate_window_size();
    static QWidget* create_file_row(QLineEdit* edit, QPushButton* button);
    // The small-screen rule for a primary screen's available size (none: plain layout).
    static bool needs_small_screen_layout(std::optional<QSize> available);
    // The window size for a layout size hint and the screen's available size.
    static QSize screen_appropriate_size(QSize hint, std::optional<QSize> available);

public Q_SLOTS:
    void update_mode();

    // --- single-song inputs (main_window_single_inputs.cpp) ------------------------------
    void select_mp3();
    void select_cover();
    void select_output();
    void update_profile_description();

    // --- conversion control, both modes (main_window_conversion.cpp) ---------------------
    void start_conversion();
    void request_conversion_cancel();

    // --- conversion log (main_window_log.cpp) -------------------------------------------
    void open_log_folder();

    // --- batch inputs (main_window_batch_inputs.cpp) ------------------------------------
    void select_input_folder();
    void select_output_folder();
    void update_output_folder_mode(bool ticked);

    // --- preview (main_window_preview.cpp) ----------------------------------------------
    void show_conversion_preview();

    // --- help menu (main_window_help.cpp) -----------------------------------------------
    void show_usage_help();
    void show_ffmpeg_info();
    void show_about();

    // --- ending on a termination signal (main_window_shutdown.cpp) -----------------------
    // SIGTERM, SIGINT or SIGHUP: a running conversion is cancelled as by the cancel button but
    // without the question, then the work area is cleaned, the settings are saved and the
    // application leaves its event loops with 128 + the signal's number.
    void shut_down_on_signal(int signal_number);

    // The session ends (logoff, shutdown, a restart for updates: the application's commit-data
    // request, WM_QUERYENDSESSION on Windows). The system may end the process as soon as this
    // returns, so everything happens before: a running conversion is cancelled as by the cancel
    // button but without the question, and waited for; its outcome is logged but not shown; the
    // work area is cleaned and the settings are saved. The window stays, should the session go on
    // after all.
    void end_session();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // --- single-song inputs (main_window_single_inputs.cpp) ------------------------------
    void apply_automatic_cover_for_mp3(const QString& mp3_path);
    static QString output_name_with_profile(const QString& mp3_path, const QString& profile_name);
    // Uses the profile selected at the time of the call.
    QString build_single_output_path(const QString& mp3_path, const QString& folder) const;
    void update_single_output_for_profile();
    QString ask_standard_cover_for_single(const QString& mp3_path, const QString& profile_name);
    // (MP3, cover, output, profile); throws ConversionError or StandardCoverDeclined.
    std::tuple<QString, QString, QString, QString> validate_single_inputs();

    // --- conversion control (main_window_conversion.cpp) ---------------------------------
    void start_single_conversion();
    bool confirm_single_overwrite(const QString& output_path);
    void connect_worker_cleanup();
    void single_conversion_completed(const QString& output_path, const QString& title, const QString& artist,
                                     const QString& album, const QString& profile_name);
    void single_conversion_cancelled(const QStringList& left_behind);
    void conversion_failed(const QString& message);
    void conversion_finished();
    void set_controls_enabled(bool enabled);
    bool is_conversion_running() const;

    // --- conversion log (main_window_log.cpp) -------------------------------------------
    static QString get_log_folder();
    void prepare_log_info(const QString& mode, const QString& input_path, const QString& output_path,
                          const QString& profile_name);
    // Path of the written log, or nothing when any step failed.
    std::optional<QString> write_conversion_log(const QString& result, const QString& details);

    // --- batch inputs (main_window_batch_inputs.cpp) ------------------------------------
    static QString automatic_output_folder(const QString& input_folder);
    void set_automatic_output_folder(const QString& input_folder);
    // (input folder, output folder, profile); throws ConversionError.
    std::tuple<QString, QString, QString> validate_batch_inputs();

    // --- batch control (main_window_batch.cpp) ------------------------------------------
    void start_batch_conversion();
    QString confirm_batch_overwrite(const QString& input_folder, const QString& output_folder);
    void update_batch_progress(int completed, int total);
    void batch_conversion_completed(int success_count, int problem_count, const QString& summary);
    // The log and the completion box of a batch (or album video) that handled everything.
    void report_batch_completion(int success_count, int problem_count, const QString& summary);
    void show_batch_result_details(const QString& text);
    void batch_conversion_cancelled(int success_count, int remaining_count, const QString& summary,
                                    const QStringList& left_behind);

    // --- album video from the batch page (main_window_album.cpp) ---------------------------
    void start_album_conversion(const QString& input_folder, const QString& output_folder,
                                const QString& profile_name);
    // "overwrite_all", "skip_existing" or "cancel" for an album video's output.
    QString confirm_album_overwrite(const QString& output_file);
    void update_album_progress(int completed, int total, qint64 encoded_ms, qint64 total_ms);
    void album_conversion_completed(int success_count, int problem_count, const QString& summary);
    void album_conversion_cancelled(int success_count, int remaining_count, const QString& summary,
                                    const QStringList& left_behind);

    // --- preview (main_window_preview.cpp) ----------------------------------------------
    std::tuple<QString, QString, QString> resolve_single_preview_inputs();
    std::tuple<QString, QString, QString> resolve_batch_preview_inputs();

    // --- drag and drop (main_window_drop.cpp) -------------------------------------------
    // Loads local files and folders, in the order given, as a drop of them does (a failure is
    // reported in a box shown afterwards). False when nothing was taken, as for an ignored drop.
    bool apply_dropped_paths(const QStringList& paths);
    void apply_dropped_folder(const QString& folder_path);
    void apply_dropped_single_mp3(const QString& mp3_path);
    void apply_dropped_cover(const QString& picture_path);

    // --- settings (main_window_settings.cpp) --------------------------------------------
    void load_settings();
    void save_settings();

    // --- help menu (main_window_help.cpp) -----------------------------------------------
    void create_menu_bar();

    // --- shell construction steps (main_window.cpp) -------------------------------------
    void create_single_page();
    void create_batch_page();
    void create_common_controls();
    void create_layout();
    void adjust_mode_stack_height();
    void apply_windows11_style();

    // --- fields shared by the concerns ---------------------------------------------------
    QPointer<QThread> worker_thread;
    QPointer<CancellableWorker> worker;
    // From connect_worker_cleanup to conversion_finished. The pointers above may be cleared
    // earlier, when the worker and its thread are deleted before conversion_finished has run.
    bool conversion_underway = false;
    std::optional<QDateTime> log_started_at;
    QString log_mode;
    QString log_input;
    QString log_output;
    QString log_profile;
    QSettings* settings = nullptr;
    bool use_small_screen_scroll = false;

    QRadioButton* single_mode_radio = nullptr;
    QRadioButton* batch_mode_radio = nullptr;
    QButtonGroup* mode_group = nullptr;
    QStackedWidget* mode_stack = nullptr;
    QLineEdit* mp3_edit = nullptr;
    QLineEdit* cover_edit = nullptr;
    QLineEdit* output_edit = nullptr;
    QPushButton* mp3_button = nullptr;
    QPushButton* cover_button = nullptr;
    QPushButton* output_button = nullptr;
    QLineEdit* input_folder_edit = nullptr;
    QLineEdit* output_folder_edit = nullptr;
    QPushButton* input_folder_button = nullptr;
    QPushButton* output_folder_button = nullptr;
    QCheckBox* auto_output_checkbox = nullptr;
    QCheckBox* album_video_checkbox = nullptr;
    QRadioButton* fhd_radio = nullptr;
    QRadioButton* sd_radio = nullptr;
    QButtonGroup* profile_group = nullptr;
    QPushButton* preview_button = nullptr;
    QPushButton* convert_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* log_folder_button = nullptr;
    QProgressBar* progress_bar = nullptr;
    QWidget* content_widget = nullptr;
    QScrollArea* main_scroll_area = nullptr;
    std::optional<QString> single_output_folder;

    // --- members owned by single-song inputs ----------------------------------------------
    // What select_mp3 and select_output do once the dialog has given a path.
    void apply_selected_mp3(const QString& mp3_path);
    void apply_selected_output_folder(const QString& folder);
    // The output path with ".mp4", at most one "_FHD"/"_SD" suffix removed and the profile appended.
    static QString normalized_single_output(const QString& output_path, const QString& profile_name);

    // --- members owned by conversion control ----------------------------------------------

    // --- members owned by the shutdown on a signal and the end of the session --------------
    // Set once a termination signal arrived: the exit status the application will end with.
    std::optional<int> shutdown_exit_code;
    void finish_shut_down();
    // True while the session ends (end_session).
    bool session_ending = false;
    // Outcomes are logged but not shown while the application ends or the session does, since
    // nobody is there to close a box.
    bool nobody_to_answer() const { return shutdown_exit_code.has_value() || session_ending; }

    // --- members owned by batch control ---------------------------------------------------
    // What select_input_folder and select_output_folder do once the dialog has given a folder.
    void apply_chosen_input_folder(const QString& folder);
    void apply_chosen_output_folder(const QString& folder);

    // --- members owned by preview, drop, settings, help -----------------------------------
    // The cover field's text for "the picture embedded in the MP3".
    static inline const QString EMBEDDED_COVER_MARKER = QStringLiteral("MP3内の埋め込み画像を使用");
    // Size of the preview dialog for the main window's height and its screen's available size.
    static QSize preview_dialog_size(int window_height, std::optional<QSize> available);
};

} // namespace gui
