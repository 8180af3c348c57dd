#pragma once
// The fill report: a built-in layout written in two parts (before and after
// the fill) or a user's template whose placeholders are replaced once the
// fill has ended.
#include <string>
#include <string_view>

#include "copy/fill_params.h"

namespace zova {

// Templates of this size and more are refused.
constexpr int64_t kFillTemplateMaxBytes = 0x1000000;

// Before the fill (start set: the start time is taken now). With a template
// it is loaded (a template that cannot be used is reported and leaves the
// report empty); without one the start part is written. False when writing
// the start part failed.
bool FillReportBegin(FillParams& p, FillRunContext& c, bool start);
// After the fill: the end part, or the expanded template, written into the
// report file, which is closed. False when a write or the closing failed.
bool FillReportWrite(FillParams& p, const FillRunContext& c);
// The whole report again into a newly created report file (after a failure).
bool FillReportRewrite(FillParams& p, const FillRunContext& c);

// The built-in end part, without the line end of its last line.
std::string FillReportEndText(const FillParams& p, const FillRunContext& c);
// Every placeholder of the text replaced in one pass: a replacement is never
// looked at again. One that has no value here stays as it is.
std::string FillReportExpandTemplate(const FillParams& p, const FillRunContext& c, std::string_view text);

}  // namespace zova
