// Delivers the patch applier's messages: each text goes unchanged to standard
// output and, when a callback is set, as wide text to OnPatchMessage with its
// kind. Errors also make one warning line in the process log.
//
// One instance per ApplyUpdateFile call, on that call's thread; it borrows the
// callback for its lifetime. Formats are always compile-time literals; texts
// that come from elsewhere (names, the reader's error text) are only ever
// arguments or passed ready-made.
#ifndef UPDATE_FILE_PATCH_REPORTER_H_
#define UPDATE_FILE_PATCH_REPORTER_H_

#include <string>

class ExePatchCallbackInterface;

class PatchReporter {
 public:
  // `callback` may be null. `to_stdout` false keeps standard output quiet
  // (qvpatch inspect reads sections without applying them).
  explicit PatchReporter(ExePatchCallbackInterface* callback, bool to_stdout = true);
  PatchReporter(const PatchReporter&) = delete;
  PatchReporter& operator=(const PatchReporter&) = delete;

  void Info(const std::string& text);
  void Error(const std::string& text);
  void Infof(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Errorf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Kind 1: the file was applied. Goes to the callback only.
  void Applied(const std::string& text);
  // Standard output only.
  void Stdout(const std::string& text);

 private:
  void Deliver(int kind, const std::string& text);

  ExePatchCallbackInterface* const callback_;
  const bool to_stdout_;
};

#endif  // UPDATE_FILE_PATCH_REPORTER_H_
