/*
 * Ends a command: writes its log, turns the exception being handled into a message and an exit
 * status, and cleans the work area from a destructor, so early returns are covered too.
 */
#include "cli/reporting.h"

#include "cli/console.h"
#include "cli/exit_status.h"
#include "engine/errors.h"
#include "engine/work_area.h"
#include "jobs/display_path.h"
#include "jobs/log_location.h"

namespace cli {

std::optional<QString> write_log(const gui::ConversionLogInfo& info, const QString& result,
                                 const QString& details, const QString& name_tag)
{
    try {
        return gui::windows_display_path(
            gui::write_conversion_log_file(gui::ensure_log_folder(), info, result, details, name_tag));
    } catch (...) {
        return std::nullopt;
    }
}

int report_interruption()
{
    print_err(QStringLiteral("中断しました。"));
    return EXIT_INTERRUPTED;
}

int report_current_failure()
{
    try {
        // Rethrows the current exception to sort it by type; with none being handled, this would
        // end the program through std::terminate.
        throw;
    } catch (const converter::ConversionCancelled&) {
        return report_interruption();
    } catch (const converter::ConversionError& error) {
        print_err(error.message());
    } catch (...) {
        print_err(converter::current_general_error_text());
    }
    return EXIT_PROBLEMS;
}

WorkAreaCleanup::~WorkAreaCleanup()
{
    converter::cleanup_temp_files();
}

} // namespace cli
