// ScopedTmpfs: a small file system made by a test for full-disk faults: a
// tmpfs mounted over a directory while the object lives (only where the
// process may mount: as root, which CI is). Tests skip with a reason when
// mounted() is false.
//
// Thread: any single thread.
#ifndef TESTS_FAULTS_SCOPED_TMPFS_H_
#define TESTS_FAULTS_SCOPED_TMPFS_H_

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv_test {

// A tmpfs mounted over `dir` while it lives (when the process may mount).
class ScopedTmpfs {
 public:
  ScopedTmpfs(std::filesystem::path dir, const std::string& size);
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  ~ScopedTmpfs();

  bool mounted() const { return mounted_; }
  // Fills the file system until about `free_bytes` remain (a file named
  // "filler"); FreeSpace() removes it again.
  bool Fill(int64_t free_bytes);
  void FreeSpace();

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
};

}  // namespace qv_test

#endif  // TESTS_FAULTS_SCOPED_TMPFS_H_
