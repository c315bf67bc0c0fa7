// Printing to a real printer: when a CUPS queue is configured (the environment variable
// TAVO_PRINTER names it), every finished print document (the PDF the printer DC wrote) is handed to
// CUPS with "lp -d <queue> -- <file>", started directly (no shell). Without a queue the PDF file is the
// output.
#pragma once

#include <string>

namespace gui {

// The configured queue; empty when there is none.
std::string ConfiguredPrintQueue();
// Hands the PDF (a Windows or native path) to the queue; true when lp accepted the job. With no
// queue configured it does nothing and answers true.
bool HandToPrintQueue(const std::string& pdfPath, std::string* error = nullptr);

} // namespace gui
