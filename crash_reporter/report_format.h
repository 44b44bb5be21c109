// The wire and disk form of one report. A report is uploaded as the body of
// one multipart/form-data POST:
//
//   form fields  "report_kind" ("event" or "crash"), "report_id",
//                "category", "client_time" (Unix seconds), "process_id",
//                every parameter under its own key, every custom field
//                under "custom." + key, and for crashes "signal",
//                "signal_name", "signal_code", "fault_address", "thread_id"
//   file parts   named "attachment", one per attachment in report order,
//                with the attachment's name as the file name
//
// A queued report is one file in the queue folder: the line
// "QVCR1 <boundary>\n" followed by the exact body to upload, so that the
// crash signal handler can write one with plain write(2) calls and the
// uploader can send it without understanding it.
//
// Pure functions; any thread.
#ifndef CRASH_REPORTER_REPORT_FORMAT_H_
#define CRASH_REPORTER_REPORT_FORMAT_H_

#include <string>
#include <string_view>

namespace brakwell {

inline constexpr char kEntryMagic[] = "QVCR1 ";
inline constexpr char kEntrySuffix[] = ".report";
inline constexpr char kEntryPartSuffix[] = ".tmp";

// A fresh random boundary: 48 characters from [0-9A-Za-z-].
std::string MakeBoundary();

// True for a boundary this library writes: 16 to 70 characters from
// [0-9A-Za-z_-] (a subset of what RFC 2046 allows, so no quoting is needed).
bool IsValidBoundary(std::string_view boundary);

// Names and file names go into a quoted header parameter: quotes,
// backslashes and control characters become "_", and the text is cut to
// 200 bytes. An empty name becomes "_".
std::string SanitizeHeaderValue(std::string_view text);

// "--B\r\nContent-Disposition: form-data; name=\"N\"\r\n\r\nV\r\n"
std::string FormFieldPart(std::string_view boundary, std::string_view name, std::string_view value);

// The headers of a file part up to and including the blank line; the
// content and a closing "\r\n" follow.
std::string FilePartHeader(std::string_view boundary, std::string_view file_name);

// "--B--\r\n"
std::string ClosingDelimiter(std::string_view boundary);

// "QVCR1 B\n"
std::string EntryHeaderLine(std::string_view boundary);

// The boundary from a queued report's first line (without its "\n").
// False when the line is not one this library writes.
bool ParseEntryHeaderLine(std::string_view line, std::string* boundary);

}  // namespace brakwell

#endif  // CRASH_REPORTER_REPORT_FORMAT_H_
