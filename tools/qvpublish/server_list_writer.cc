/*
 * Builds the version list and the file list as XML text in memory, compresses text with zlib and
 * puts finished bytes on disk. A file list passes through FileListXml, GzipText and
 * WriteFileAtomically in that order, while a version list is written uncompressed. XMLPrinter
 * escapes the attribute values, so callers pass names and addresses raw. The functions share no
 * state, and the two that can fail report it by returning false.
 */
#include "tools/qvpublish/server_list_writer.h"

#include <tinyxml2.h>
#include <zlib.h>

#include <fstream>

namespace qvpublish {

std::string VersionListXml(const std::string& content_address, const std::string& list_name) {
  tinyxml2::XMLPrinter printer;
  // No byte order mark, but an XML declaration at the top.
  printer.PushHeader(false, true);
  printer.OpenElement("VersionList");
  printer.OpenElement("Server");
  printer.OpenElement("Http");
  printer.PushAttribute("url", content_address.c_str());
  printer.CloseElement();
  printer.CloseElement();
  printer.OpenElement("Exist");
  printer.OpenElement("File");
  printer.PushAttribute("name", list_name.c_str());
  printer.CloseElement();
  printer.CloseElement();
  printer.CloseElement();
  return printer.CStr();
}

std::string FileListXml(const std::string& version, const std::vector<PublishedFile>& files) {
  tinyxml2::XMLPrinter printer;
  printer.PushHeader(false, true);
  printer.OpenElement("FileList");
  printer.PushAttribute("version", version.c_str());
  printer.OpenElement("Exist");
  for (const PublishedFile& file : files) {
    printer.OpenElement("File");
    printer.PushAttribute("name", file.name.c_str());
    printer.PushAttribute("size", static_cast<int64_t>(file.size));
    printer.PushAttribute("md5", file.md5.c_str());
    for (const PublishedPart& part : file.parts) {
      printer.OpenElement("Part");
      printer.PushAttribute("id", part.id.c_str());
      printer.PushAttribute("start", static_cast<int64_t>(part.start));
      printer.PushAttribute("length", static_cast<int64_t>(part.length));
      printer.PushAttribute("md5", part.md5.c_str());
      printer.CloseElement();
    }
    printer.CloseElement();
  }
  printer.CloseElement();
  printer.CloseElement();
  return printer.CStr();
}

bool GzipText(const std::string& text, std::string* gzip) {
  z_stream stream{};
  // 15 selects the largest window, and adding 16 makes zlib write a gzip header and trailer
  // instead of its own format.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  gzip->assign(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(gzip->data());
  stream.avail_out = static_cast<uInt>(gzip->size());
  // The buffer was sized from deflateBound, so one call with Z_FINISH can take the whole input;
  // any result but Z_STREAM_END means the stream is incomplete.
  int rc = deflate(&stream, Z_FINISH);
  gzip->resize(stream.total_out);
  deflateEnd(&stream);
  return rc == Z_STREAM_END;
}

bool WriteFileAtomically(const std::filesystem::path& path,
                         const std::string& bytes,
                         std::string* error) {
  std::error_code ec;
  // The error code is not examined here: without the directory, opening the temporary file fails
  // and is reported below.
  std::filesystem::create_directories(path.parent_path(), ec);
  // Staying in the same directory keeps the rename within one file system, where it replaces an
  // existing file in a single step.
  std::filesystem::path temp = path;
  temp += ".qvpublish-tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check because buffered bytes may reach the disk only now, so a full disk
    // can first show up here.
    out.close();
    if (!out) {
      *error = "cannot write " + temp.string();
      return false;
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    *error = "cannot place " + path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace qvpublish
