// The store's text log: lines are queued by any thread and written by one writer thread into
// "Quarvane001.log" / "Quarvane002.log" in the program folder, alternating at 50 MB.
#pragma once

namespace quarvane {

int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits until every queued line has been written (tests and shutdown).
void FlushLog();

// Tests: ends the writer once the queued lines are written; the next line starts it again on the
// files of the program folder current then.
void RestartLog();

} // namespace quarvane
