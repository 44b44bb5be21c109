/*
 * Parses the two server documents with tinyxml2 and copies what the worker needs into plain
 * strings and structs. Each reader walks down from the root and stops at the first missing piece,
 * which goes through a thin wrapper to ReportListError; that writes the log line and fills the
 * caller's error. What was read before the stop survives: the content address of a version list,
 * or the completed entries of a file list.
 */
#include "ferrow/src/server_file_lists.h"

#include <tinyxml2.h>

#include <cstdio>
#include <string_view>

namespace ferrow {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Turns a null text into "", because the result goes to a %s and into a std::string, and neither
// accepts null.
const char* ParserError(const XMLDocument& doc) {
  const char* text = doc.ErrorStr();
  return text ? text : "";
}

// `what` is the message's first part ("No Server XMLElement, urlBase:"),
// `where` the context. The caller's `error` gets what was missing and the
// parser's own error, without the context, which the caller names itself.
void ReportListError(const char* label,
                     const XMLDocument& doc,
                     const std::string& what,
                     const std::string& where,
                     std::string* error) {
  // The log line keeps the full message with its context; the shorter form for the caller is cut
  // from `what` below.
  std::fprintf(stderr, "ErrorStr:%s %s:%s\n", ParserError(doc), label, (what + where).c_str());
  if (!error)
    return;
  *error = what.substr(0, what.find(','));
  // The file list's messages number their places ("Attribute2-1").
  for (std::string_view mark : {"2-1", "2"}) {
    // Cutting at the comma turns "No size Attribute2,:" into "No size Attribute2", and this step
    // into "No size Attribute". "No id Attribute2-1" likewise loses "2-1". Version list messages
    // end in neither mark and pass unchanged.
    if (error->ends_with(mark)) {
      error->resize(error->size() - mark.size());
      break;
    }
  }
  // A document that parses but lacks an element has no parser error, and its message stays without
  // the brackets.
  if (doc.Error())
    *error = *error + " (" + ParserError(doc) + ")";
}

void ReportVersionListError(const XMLDocument& doc,
                            const std::string& what,
                            const std::string& where,
                            std::string* error) {
  ReportListError("Exception", doc, what, where, error);
}

// The different label is what tells the two kinds of document apart in the log.
void ReportFileListError(const XMLDocument& doc,
                         const std::string& what,
                         const std::string& where,
                         std::string* error) {
  ReportListError("Exception2", doc, what, where, error);
}

// A 64-bit decimal attribute; 0 when it does not read as a number.
int64_t Int64OrZero(const XMLElement* element, const char* name) {
  // The caller cannot tell an unreadable value from a real 0, so attributes that must be present
  // are checked for presence separately.
  int64_t value = 0;
  if (element->QueryInt64Attribute(name, &value) != tinyxml2::XML_SUCCESS)
    return 0;
  return value;
}

}  // namespace

std::string ListContext(std::string_view base_address, std::string_view data_name) {
  std::string context = " urlBase:";
  context += base_address;
  context += "  dataName:";
  context += data_name;
  return context;
}

std::string ReadVersionList(std::string_view text,
                            std::string_view context,
                            std::string* content_address,
                            std::string* error) {
  content_address->clear();
  XMLDocument doc;
  // The size is passed because a string_view need not end in a NUL. The result is not looked at
  // here: tinyxml2 drops its nodes after a parse error, so the root check below catches broken XML
  // as well.
  doc.Parse(text.data(), text.size());
  const std::string where(context);
  const XMLElement* root = doc.RootElement();
  if (!root) {
    ReportVersionListError(doc, "No Root XMLElement, urlBase:", where, error);
    return std::string();
  }
  const XMLElement* server = root->FirstChildElement("Server");
  if (!server) {
    ReportVersionListError(doc, "No Server XMLElement, urlBase:", where, error);
    return std::string();
  }
  // The first match counts at each level; a second Server or Http element is not tried when the
  // first one lacks something.
  const XMLElement* http = server->FirstChildElement("Http");
  if (!http) {
    ReportVersionListError(doc, "No Http XMLElement, urlBase:", where, error);
    return std::string();
  }
  const char* url = http->Attribute("url");
  if (!url) {
    ReportVersionListError(doc, "No url Attribute, urlBase:", where, error);
    return std::string();
  }
  *content_address = url;
  // Exist is looked up under the root, as a sibling of Server. From here on a failure returns an
  // empty name but leaves the content address set, so callers must judge success by the name.
  const XMLElement* exist = root->FirstChildElement("Exist");
  if (!exist) {
    ReportVersionListError(doc, "No Exist XMLElement, urlBase:", where, error);
    return std::string();
  }
  const XMLElement* file = exist->FirstChildElement("File");
  if (!file) {
    ReportVersionListError(doc, "No File XMLElement, urlBase:", where, error);
    return std::string();
  }
  const char* name = file->Attribute("name");
  if (!name) {
    ReportVersionListError(doc, "No name Attribute, urlBase:", where, error);
    return std::string();
  }
  // `name` points into memory owned by doc; the conversion to std::string copies it before doc is
  // destroyed.
  return name;
}

std::vector<ServerFileEntry> ReadFileList(std::string_view text,
                                          std::string_view context,
                                          std::string* error) {
  std::vector<ServerFileEntry> entries;
  // Returns before parsing, since tinyxml2 reports an empty document as an error and this case
  // must stay silent.
  if (text.empty())
    return entries;
  XMLDocument doc;
  doc.Parse(text.data(), text.size());
  const std::string where(context);
  const XMLElement* root = doc.RootElement();
  // A missing root and a missing Exist are folded into one null and give the same message.
  const XMLElement* exist = root ? root->FirstChildElement("Exist") : nullptr;
  if (!exist) {
    ReportFileListError(doc, "No Exist XMLElement2,:", where, error);
    return entries;
  }
  for (const XMLElement* file = exist->FirstChildElement("File"); file;
       file = file->NextSiblingElement()) {
    const char* name = file->Attribute("name");
    if (!name) {
      ReportFileListError(doc, "No name Attribute2,:", where, error);
      return entries;
    }
    if (!file->Attribute("size")) {
      ReportFileListError(doc, "No size Attribute2,:", where, error);
      return entries;
    }
    const char* md5 = file->Attribute("md5");
    if (!md5) {
      ReportFileListError(doc, "No md5 Attribute2,:", where, error);
      return entries;
    }
    ServerFileEntry entry;
    entry.name = name;
    entry.size = Int64OrZero(file, "size");
    entry.md5 = md5;
    // Sits after the attribute checks and before the parts: an entry of size 0 still ends the
    // reading when its name, size or md5 is missing, but its parts are not examined.
    if (entry.size == 0)
      continue;
    // The name "Part" selects just the first one; after it, any sibling element is taken as a part
    // and must carry all four attributes.
    for (const XMLElement* part = file->FirstChildElement("Part"); part;
         part = part->NextSiblingElement()) {
      // The first gap in the order id, start, length, md5 is the one reported. Only presence is
      // tested, so start="x" passes and becomes 0.
      const char* missing = nullptr;
      const char* id = part->Attribute("id");
      const char* part_md5 = part->Attribute("md5");
      if (!id)
        missing = "No id Attribute2-1,:";
      else if (!part->Attribute("start"))
        missing = "No start Attribute2-1,:";
      else if (!part->Attribute("length"))
        missing = "No length Attribute2-1,:";
      else if (!part_md5)
        missing = "No md5 Attribute2-1,:";
      if (missing) {
        // The entry is not in the list yet, so a file with one bad part is dropped whole while the
        // files before it are returned. Its name is put before the context, giving "No id
        // Attribute2-1,:f urlBase:...".
        ReportFileListError(doc, missing, entry.name + where, error);
        return entries;
      }
      entry.parts.push_back(
          {id, Int64OrZero(part, "start"), Int64OrZero(part, "length"), part_md5});
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace ferrow
