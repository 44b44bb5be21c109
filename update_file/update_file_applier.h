// Applies update files to an installed game: every section of the file, in
// order, straight onto the game's files (modify sections overwrite byte runs
// and may shorten a file; add sections write whole files and create their
// directories). There is no staging copy and no rollback: a failed file leaves
// its earlier sections applied, and applying it again converges because every
// section writes fixed bytes at fixed places. An added file's data is
// written as it comes out of the decompressor, in pieces of 1 MiB, so a file
// of any size costs that much memory (a failure midway leaves the file cut
// short, and applying again rewrites it whole). A modify section that fits in
// one piece is read whole and its edit list checked before its file is
// touched; a larger one has its edits applied as its pieces arrive, so that
// it too costs one piece (a damaged one, or one cut short, may then leave its
// file half modified: the file fails, and the launcher repairs the game).
// The version file (the root's
// update.ini) is written last, wherever its section lies in the update file:
// its sections are held in memory (a version file is small; one larger than
// 1 MiB is refused) until every other section has been applied and every
// file the run changed is flushed to the disk, and then it is replaced whole
// through a flushed temporary file. So even after a kill or a power cut it
// never names the new version while another file is still old, and the next
// run applies the file again.
//
// Runs on the caller's thread (the patch task's "UnpackPatchProcess" thread);
// blocking file work throughout. Keeps no state between calls, so separate
// files may be applied from separate threads, though applying two files to the
// same game at once would interleave their writes.
//
// Section names come from outside: a name that is absolute, holds a ".."
// component, or leads outside the target directory (also through a symbolic
// link found on the way) fails the file before that section writes anything.
#ifndef UPDATE_FILE_UPDATE_FILE_APPLIER_H_
#define UPDATE_FILE_UPDATE_FILE_APPLIER_H_

#include <cstddef>
#include <cstdint>
#include <string>

class ExePatchCallbackInterface;
class PatchReporter;
struct UpdateSec;

// The pieces in which an added file's data, and a modify section's larger
// than one piece, go from the decompressor to the file.
inline constexpr size_t kUpdateDataPieceSize = 1 << 20;

// What one ApplyUpdateFile held in memory at most, beyond the decompressor's
// fixed work areas: for tests and benchmarks.
struct UpdateFileMemory {
  size_t section_buffer_bytes = 0;  // the largest section buffer
  size_t decoded_block_bytes = 0;   // decoded blocks held at once
};

// Applies `download_dir`/`file_name`, which must carry `expected_version` (the
// packed patch version of the version it brings, PackPatchVersion), onto
// `target_dir` (the game directory; a trailing "/" or "\" is accepted and
// ignored). Every message goes to standard output and, when `callback` is not
// null, to it with its kind; on success the callback finally gets kind 1 with
// "更新完成" + the file name. True when every section was applied and the end
// of the payload was reached. `memory`, when not null, receives what the run
// held.
bool ApplyUpdateFile(const std::string& file_name,
                     uint32_t expected_version,
                     const std::string& download_dir,
                     const std::string& target_dir,
                     ExePatchCallbackInterface* callback,
                     UpdateFileMemory* memory = nullptr);

// One section as ApplyUpdateFile applies it, for tools that drive a reader
// themselves; a version-file section is written at once (nothing is held back
// or flushed: the caller decides the order).
// `target_root` is the game directory without a trailing separator.
bool ApplyUpdateSec(PatchReporter* reporter,
                    const std::string& update_file_name,
                    const std::string& target_root,
                    const UpdateSec& section);

#endif  // UPDATE_FILE_UPDATE_FILE_APPLIER_H_
