// Readers of the two XML documents a package is described by on the server:
//
//   version list  <any><Server><Http url="content address"/></Server>
//                      <Exist><File name="list name"/></Exist></any>
//   file list     <any><Exist><File name="a/b.dat" size="123" md5="...">
//                                <Part id="0" start="0" length="64" md5="..."/>...
//                             </File>...</Exist></any>
//
// Both readers take server bytes: they never crash on them, and every
// failure ends in one line on standard error ("ErrorStr:<parser error>
// Exception:<what was missing><context>" for version lists, "...
// Exception2:..." for file lists) and an empty or shortened result.
//
// Thread: pure functions; the worker calls them on its main thread.
#ifndef FERROW_SRC_SERVER_FILE_LISTS_H_
#define FERROW_SRC_SERVER_FILE_LISTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow {

struct ServerFilePart {
  std::string id;
  int64_t start = 0;   // 0 when the attribute is not a number
  int64_t length = 0;  // likewise
  std::string md5;

  bool operator==(const ServerFilePart&) const = default;
};

struct ServerFileEntry {
  std::string name;
  int64_t size = 0;
  std::string md5;
  std::vector<ServerFilePart> parts;  // document order

  bool operator==(const ServerFileEntry&) const = default;
};

// The context the readers append to their messages:
// " urlBase:" + base address + "  dataName:" + data name.
std::string ListContext(std::string_view base_address, std::string_view data_name);

// Reads a version list. Returns the list name, empty on failure. The content
// address is cleared first and keeps whatever was read before a failure.
// `error`, when given, gets the failure without the context ("No Server
// XMLElement", with the parser's error when there is one).
std::string ReadVersionList(std::string_view text,
                            std::string_view context,
                            std::string* content_address,
                            std::string* error = nullptr);

// Reads a file list: every file with a size other than 0 (a size that is not
// a number counts as 0), in document order. A missing element or attribute
// ends the reading; the files read before it are returned, and `error`, when
// given, gets what was missing as for ReadVersionList. Empty text gives an
// empty list without a message.
std::vector<ServerFileEntry> ReadFileList(std::string_view text,
                                          std::string_view context,
                                          std::string* error = nullptr);

}  // namespace ferrow

#endif  // FERROW_SRC_SERVER_FILE_LISTS_H_
