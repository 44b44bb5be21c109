// The server documents the download worker reads, written from published
// files: the version list (where the content lies and which file list is
// current) and the file list (every file with its size, md5 and parts),
// which is served gzip-compressed. Also the atomic file writes every
// published document goes through, so a client never reads half a file.
#ifndef TOOLS_QVPUBLISH_SERVER_LIST_WRITER_H_
#define TOOLS_QVPUBLISH_SERVER_LIST_WRITER_H_

#include <filesystem>
#include <string>
#include <vector>

#include "tools/qvpublish/package_hasher.h"

namespace qvpublish {

// <VersionList><Server><Http url="content_address"/></Server>
//              <Exist><File name="list_name"/></Exist></VersionList>
std::string VersionListXml(const std::string& content_address, const std::string& list_name);

// <FileList version="..."><Exist><File name size md5><Part id start length md5/>...
std::string FileListXml(const std::string& version, const std::vector<PublishedFile>& files);

// One complete gzip stream of `text`.
bool GzipText(const std::string& text, std::string* gzip);

// Writes `bytes` beside `path` and renames it into place.
bool WriteFileAtomically(const std::filesystem::path& path,
                         const std::string& bytes,
                         std::string* error);

}  // namespace qvpublish

#endif  // TOOLS_QVPUBLISH_SERVER_LIST_WRITER_H_
