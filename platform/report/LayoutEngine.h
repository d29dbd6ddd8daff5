#pragma once
// The layout engine of banded reports (conventions in Report.h): lays a report out page by page and hands each
// finished page to its sink.

namespace report {

class TReport;
class IPageSink;

// Runs the report's events and lays it out into `sink` (AddPage for every page, then Finish); returns the count.
int LayOut(TReport& report, IPageSink& sink);

} // namespace report
