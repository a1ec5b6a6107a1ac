// Reading the records of crash reporting: the command arguments of
// set_crash_context and report_client_crash, and stored report files.
#pragma once

#include <string_view>

#include "core/record_reader.h"
#include "crash/records.h"

namespace pm::crash {

const record::Record<ExamContext>& exam_context_record();
const record::Record<JsCrashReport>& js_crash_report_record();
const record::Record<CrashContext>& crash_context_record();
const record::Record<CrashReport>& crash_report_record();

// A report file's text; members are taken in the order they stand, and a
// field named twice is refused.
Result<CrashReport> read_report_text(std::string_view text);

}  // namespace pm::crash
