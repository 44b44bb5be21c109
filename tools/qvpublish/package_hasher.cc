/*
 * Walks a directory into a sorted job list, then lets worker threads read each file once in
 * chunks, feeding the same bytes to the md5 hashers and, when needed, to a copy at the
 * destination. Workers draw job indexes from one atomic counter and write only into the job they
 * drew, so the list needs no lock but must not change size while they run. The first failure keeps
 * further jobs from starting. The caller's list is replaced only after the workers have joined
 * without a failure.
 */
#include "tools/qvpublish/package_hasher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "ferrow_sdk/md5_hasher.h"
#include "platform/file.h"

namespace qvpublish {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 1 << 20;

struct Job {
  fs::path source;
  PublishedFile file;
};

}  // namespace

bool PackageHasher::Run(const fs::path& game_dir,
                        std::vector<PublishedFile>* files,
                        std::string* error,
                        const Progress& progress) {
  std::vector<Job> jobs;
  int64_t total_bytes = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(game_dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Looks at the entry itself and not at a link's target, so a symbolic link counts as not
    // regular and is skipped.
    fs::file_status status = it->symlink_status(ec);
    if (ec)
      break;
    if (fs::is_directory(status))
      continue;
    std::string name = it->path().lexically_relative(game_dir).generic_string();
    if (!fs::is_regular_file(status)) {
      std::fprintf(stderr, "qvpublish: skipped (not a regular file): %s\n", name.c_str());
      continue;
    }
    Job job;
    job.source = it->path();
    job.file.name = std::move(name);
    job.file.size = static_cast<int64_t>(it->file_size(ec));
    if (ec)
      break;
    total_bytes += job.file.size;
    jobs.push_back(std::move(job));
  }
  if (ec) {
    *error = "cannot list " + game_dir.string() + ": " + ec.message();
    return false;
  }
  // Directory iteration has no fixed order; sorting gives the same list for the same tree,
  // whichever worker finishes first.
  std::sort(jobs.begin(), jobs.end(),
            [](const Job& a, const Job& b) { return a.file.name < b.file.name; });

  std::atomic<size_t> next{0};
  std::atomic<int> files_done{0};
  std::atomic<int64_t> bytes_done{0};
  std::atomic<bool> failed{false};
  std::mutex error_lock;
  auto fail = [&](const std::string& text) {
    std::lock_guard<std::mutex> lock(error_lock);
    if (!failed.exchange(true))
      *error = text;
  };

  auto process = [&](Job& job) {
    PublishedFile& file = job.file;
    platform::File in(job.source, platform::File::kRead);
    if (!in.IsValid())
      return fail("cannot read " + job.source.string() + ": " + in.ErrorText());
    in.HintSequentialRead(0, 0);

    fs::path target = options_.destination / fs::path(file.name);
    fs::path temp = target;
    temp += ".qvpublish-tmp";
    std::unique_ptr<platform::File> out;
    if (options_.placement != Placement::kNone) {
      std::error_code dir_ec;
      fs::create_directories(target.parent_path(), dir_ec);
      bool linked = false;
      if (options_.placement == Placement::kLink) {
        // A hard link cannot be made over an existing name, so the old target goes first. When
        // linking fails, for example across file systems, the file is copied through the temporary
        // name instead.
        fs::remove(target, dir_ec);
        fs::create_hard_link(job.source, target, dir_ec);
        linked = !dir_ec;
      }
      if (!linked) {
        out = std::make_unique<platform::File>(
            temp, platform::File::kWrite | platform::File::kCreate | platform::File::kTruncate);
        if (!out->IsValid())
          return fail("cannot write " + temp.string() + ": " + out->ErrorText());
      }
    }

    ferrow_sdk::Md5Hasher whole, part;
    // With a part size of 4, a file of 10 bytes gets parts of 4, 4 and 2 bytes, a file of 8 gets
    // two parts, and a file of 4 gets none.
    const bool split = options_.part_size > 0 && file.size > options_.part_size;
    int64_t part_start = 0;
    auto finish_part = [&](int64_t end) {
      file.parts.push_back(
          {std::to_string(file.parts.size()), part_start, end - part_start, part.HexDigest()});
      part_start = end;
      part.Reset();
    };

    std::vector<char> buffer(kChunk);
    int64_t offset = 0;
    for (;;) {
      int64_t got = in.Read(buffer.data(), buffer.size());
      if (got < 0)
        return fail("cannot read " + job.source.string() + ": " + in.ErrorText());
      if (got == 0)
        break;
      whole.Update(buffer.data(), static_cast<size_t>(got));
      for (int64_t used = 0; split && used < got;) {
        // Bytes left in the current part. A chunk may span several parts and a part several
        // chunks, so each step takes the smaller of this room and the unused rest of the chunk.
        int64_t room = part_start + options_.part_size - offset;
        size_t take = static_cast<size_t>(std::min<int64_t>(room, got - used));
        part.Update(buffer.data() + used, take);
        used += static_cast<int64_t>(take);
        offset += static_cast<int64_t>(take);
        if (offset == part_start + options_.part_size)
          finish_part(offset);
      }
      if (!split)
        offset += got;
      if (out && !out->WriteAll(buffer.data(), static_cast<size_t>(got)))
        return fail("cannot write " + temp.string() + ": " + out->ErrorText());
      bytes_done += got;
    }
    // The size comes from the earlier directory walk; a file that grew or shrank since then would
    // not match the size published for it.
    if (offset != file.size)
      return fail(job.source.string() + " changed while it was read");
    if (split && offset > part_start)
      finish_part(offset);
    file.md5 = whole.HexDigest();
    if (out) {
      // Closing first brings out late write errors before the copy takes the target name.
      if (!out->Close())
        return fail("cannot write " + temp.string() + ": " + out->ErrorText());
      std::error_code rename_ec;
      fs::rename(temp, target, rename_ec);
      if (rename_ec)
        return fail("cannot place " + target.string() + ": " + rename_ec.message());
    }
    ++files_done;
  };

  int threads = options_.jobs > 0
                    ? options_.jobs
                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      for (size_t index; !failed && (index = next++) < jobs.size();)
        process(jobs[index]);
    });
  }
  const int total_files = static_cast<int>(jobs.size());
  // Sleeping 20 ms and reporting on each tenth tick gives a report about every 200 ms. An empty
  // directory skips the loop, as 0 is not below 0.
  for (int tick = 1; files_done < total_files && !failed; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (progress && tick % 10 == 0)
      progress(files_done, total_files, bytes_done, total_bytes, false);
  }
  for (std::thread& worker : workers)
    worker.join();
  if (failed)
    return false;
  if (progress)
    progress(files_done, total_files, bytes_done, total_bytes, true);
  files->clear();
  for (Job& job : jobs)
    files->push_back(std::move(job.file));
  return true;
}

}  // namespace qvpublish
