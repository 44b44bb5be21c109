// FerrowProcessThreadImpl: the worker's child thread. A start request from
// the launcher becomes the current download task, replacing (and destroying)
// the previous one; everything else is routed as the base class does.
//
// Thread: main thread. Owns the current task.
#ifndef FERROW_SRC_FERROW_PROCESS_THREAD_IMPL_H_
#define FERROW_SRC_FERROW_PROCESS_THREAD_IMPL_H_

#include <memory>

#include "ferrow/src/child_thread_impl.h"

class FerrowDownloadNormalTask;

class FerrowProcessThreadImpl : public ChildThreadImpl {
 public:
  explicit FerrowProcessThreadImpl(base::TaskRunnerRef io_runner);
  ~FerrowProcessThreadImpl() override;

  FerrowDownloadNormalTask* current_task() const { return current_task_.get(); }

 protected:
  bool OnControlMessageReceived(const IPC::Message& message) override;

 private:
  std::unique_ptr<FerrowDownloadNormalTask> current_task_;
};

#endif  // FERROW_SRC_FERROW_PROCESS_THREAD_IMPL_H_
