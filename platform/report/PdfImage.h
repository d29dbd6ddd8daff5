#pragma once
// Pictures of report pages as PDF image objects.

#include "platform/report/PdfObjects.h"

class QImage;

namespace report::pdf {

// Writes `picture` as the image object `obj`: one bit per pixel when it is black and white, grey, RGB up to 256
// colours (deflated), JPEG beyond; a soft mask when it is not opaque. Throws rtl::Exception on failure.
void WriteImage(IObjects& out, int obj, const QImage& picture);

} // namespace report::pdf
