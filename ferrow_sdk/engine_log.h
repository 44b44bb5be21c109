// EngineLog: where the engine's own log lines go. With "logopen" the engine
// keeps its log in the local application data folder under
// "QVFerrow/Ferrow/Plexor_log" (the launcher's log upload collects that
// folder); without it only errors reach standard error.
//
// The engine library carries its own copy of the process log (nothing but
// the two entry points is shared with the host), so configuring it here
// never changes where the host's lines go.
//
// Any thread (calls are serialised by the Engine).
#ifndef FERROW_SDK_ENGINE_LOG_H_
#define FERROW_SDK_ENGINE_LOG_H_

#include <filesystem>

namespace ferrow_sdk {

class EngineLog {
 public:
  static constexpr char kFileName[] = "ferrow_engine.log";
  static constexpr char kOldFileName[] = "ferrow_engine.old.log";
  static constexpr long long kMaxBytes = 8ll << 20;

  // <local application data>/QVFerrow/Ferrow/Plexor_log; empty when the
  // folder is unknown.
  static std::filesystem::path Directory();

  void Configure(bool open);

 private:
  bool configured_ = false;
  bool open_ = false;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_ENGINE_LOG_H_
