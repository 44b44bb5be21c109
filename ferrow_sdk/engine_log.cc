/*
 * Switches process logging between a file from INFO up and standard error from ERROR up. If the
 * file cannot be set up, open_ keeps its value, so the next request tries again.
 */
#include "ferrow_sdk/engine_log.h"

#include "base/logging.h"
#include "platform/paths.h"

namespace ferrow_sdk {

namespace fs = std::filesystem;

fs::path EngineLog::Directory() {
  fs::path base = platform::GetLocalAppDataDir();
  if (base.empty())
    return {};
  return base / "QVFerrow" / "Ferrow" / "Plexor_log";
}

void EngineLog::Configure(bool open) {
  // configured_ lets the first call through even when it asks for false, which open_ already
  // holds.
  if (configured_ && open == open_)
    return;
  configured_ = true;
  if (!open) {
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(settings);
    logging::SetMinLogLevel(logging::LOGGING_ERROR);
    open_ = false;
    return;
  }
  fs::path directory = Directory();
  std::error_code ec;
  if (directory.empty() || (fs::create_directories(directory, ec), ec))
    return;
  // For a missing file, file_size returns the largest value and sets ec, which then prevents the
  // rename.
  fs::path file = directory / kFileName;
  // One older file is kept, so the folder stays small for the upload.
  if (fs::file_size(file, ec) > static_cast<uintmax_t>(kMaxBytes) && !ec)
    fs::rename(file, directory / kOldFileName, ec);
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  settings.log_file = file.string();
  settings.delete_old = logging::APPEND_TO_OLD_LOG_FILE;
  if (!logging::InitLogging(settings))
    return;
  logging::SetMinLogLevel(logging::LOGGING_INFO);
  open_ = true;
}

}  // namespace ferrow_sdk
