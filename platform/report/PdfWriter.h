#pragma once
// A PDF writer for report pages. Each page is written to the file as it arrives (its content stream deflated) and
// then forgotten; what stays until the end is small: the glyphs used of each font, the object offsets, the images
// already written (by picture) and the texts that show the page count. Finish writes the fonts (PdfFont.h), the
// page tree, the cross reference table, and renames the finished file over the target. Pictures: PdfImage.h.
// A page that starts with the items the page before started with (its header) starts with the content written for
// them then, copied: the writer keeps the leading items of the page before, their content and its state after each.
// That content is deflated once, as the start of the streams of the pages that start with it.
//
// Texts: consecutive texts share one text object, each placed relative to the one before; glyphs are placed with
// the advances the layout measured (FontFace.h), a text is clipped to its box only when it overflows it. A text
// that shows the page count is a form object whose content is written at Finish, aligned in its box like any other
// text.

#include "platform/report/PageModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rtl {
class TSafeFile;
}

namespace report {

class TPdfWriter : public IPageSink {
public:
    // Creates a temporary file beside `fileName`; throws rtl::Exception with the system's reason.
    // The cross-reference table gives every object's place in ten digits: a file that would pass 9,999,999,999 bytes
    // is refused with rtl::Exception as soon as an object would start beyond, and the target stays as it was.
    // `countedBefore`: bytes counted as written before the file's first (for tests of that limit: 0 otherwise).
    explicit TPdfWriter(const std::string& fileName, const std::string& title = {}, std::uint64_t countedBefore = 0);
    // Deflating and writing the file on the caller's thread, or on a thread of the writer's own while the caller
    // makes the next page (each page's content is still made on the caller's thread: only its bytes go over). On its
    // own thread, a failure to write reaches the caller at the next AddPage or at Finish.
    enum class TThreading { CallersThread, OwnThread };
    TPdfWriter(const std::string& fileName, const std::string& title, TThreading threading);
    // Writes into a file the caller opened and keeps; Finish commits it, a failure aborts it.
    explicit TPdfWriter(rtl::TSafeFile& file, const std::string& title = {});
    ~TPdfWriter() override; // without Finish: the temporary file is removed, the target stays as it was

    void AddPage(const TPage& page) override;
    void Finish(int pageCount) override;
    void Finish() { Finish(PagesAdded()); }
    void Abort() noexcept;

    int PagesAdded() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d_;
};

} // namespace report
