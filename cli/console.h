#pragma once

#include <QString>

// Terminal output in UTF-8: results on standard output, messages and progress on standard error.
namespace cli {

void print_out(const QString& text); // adds a line end
void print_err(const QString& text); // adds a line end

// Rewrites the current status line on a terminal; elsewhere writes one line per call.
void print_status(const QString& text);
// Ends a status line left open by print_status.
void end_status();

} // namespace cli
