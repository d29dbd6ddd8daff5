#pragma once
// The printing system (CUPS): a PDF file sent to a queue as one job, and what the system answered.

#include "platform/report/Render.h"

#include <string>
#include <utility>
#include <vector>

namespace report {

// Sends the PDF file to `queue` ("": the system's default; "queue/instance" takes the instance's options) with the
// options given (the queue's own defaults fill the rest) and returns the job the system accepted. Throws
// EPrintRefused when there is no such queue, no printing system, or the queue refuses or drops the job.
TPrintResult SendToPrinter(const std::string& queue, const std::string& title, const std::string& pdfFile,
                           const std::vector<std::pair<std::string, std::string>>& options, int language);

} // namespace report
