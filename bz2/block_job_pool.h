// Runs block jobs (decoding or compressing one bzip2 block) on a few threads
// of its own; the owner posts them in stream order and waits for each when it
// needs its result, so the results are used in order whatever order the
// threads finish them in.
//
// Owned by one reader or writer and used from its thread only. The jobs are
// shared with the pool threads until they have run; a job's results may be
// read once Wait() returned for it. The destructor skips the jobs not yet
// started and joins the threads.
#ifndef BZ2_BLOCK_JOB_POOL_H_
#define BZ2_BLOCK_JOB_POOL_H_

#include <memory>
#include <vector>

namespace base {
class Thread;
}

class BlockJobPool {
 public:
  class Job {
   public:
    virtual ~Job() = default;
    // Runs on a pool thread.
    virtual void Run() = 0;

   private:
    friend class BlockJobPool;
    bool done_ = false;  // guarded by the pool's lock
  };

  explicit BlockJobPool(int threads);
  BlockJobPool(const BlockJobPool&) = delete;
  BlockJobPool& operator=(const BlockJobPool&) = delete;
  ~BlockJobPool();

  void Post(std::shared_ptr<Job> job);
  // Blocks until `job` (posted here) has run.
  void Wait(const std::shared_ptr<Job>& job);

  // One per core, at most `limit`; 0 on a single core.
  static int ThreadsForCores(int limit);

 private:
  struct Shared;

  std::shared_ptr<Shared> shared_;
  std::vector<std::unique_ptr<base::Thread>> threads_;
  size_t next_ = 0;
};

#endif  // BZ2_BLOCK_JOB_POOL_H_
