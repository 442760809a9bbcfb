#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Appends one line to diagnostics.log and echoes it, behind "[orvane] ", to standard output.
// Safe from any thread; lines are never interleaved.
void DiagnosticsLog(std::string_view message);

// Logs "<message>: 0x<code> — <description>". `code` is an errno value or a libav error code
// (negative); the description is the system's text for it, when it has one.
void AppendHresult(std::string_view message, int32_t code);

// AppendHresult, but only the first time this exact message is given in the process.
void LogHresultOnce(std::string_view message, int32_t code);

// The log file, in the local data folder ($XDG_DATA_HOME/Orvane, else the private temporary
// folder); the folder is created when missing.
std::string DiagnosticsLogPath();
bool DiagnosticsExist();

// Builds the line that is appended: "YYYY-MM-DD hh:mm:ss.mmm  <message>\r\n".
std::string FormatDiagnosticsLine(std::string_view message, int64_t unix_milliseconds);

}  // namespace orvane
