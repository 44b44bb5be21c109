// One sample of every catalogue message, shared by the multi-process test
// and its peer program, and the check that a received message carries
// exactly a sample's values.
#ifndef TESTS_IPC_SAMPLE_MESSAGES_H_
#define TESTS_IPC_SAMPLE_MESSAGES_H_

#include <memory>
#include <string>
#include <vector>

#include "ipc_protocol/message.h"

namespace ipc_test {

// Every launcher-to-worker message, ChildProcessMsg_Shutdown last.
std::vector<std::unique_ptr<IPC::Message>> LauncherToWorkerSamples();
// Every worker-to-launcher message.
std::vector<std::unique_ptr<IPC::Message>> WorkerToLauncherSamples();

// Empty when `received` decodes to the sample's type, routing and values
// and has the sample's bytes (the per-process trace reference aside); else
// what differs.
std::string DiffFromSample(const IPC::Message& received, const IPC::Message& sample);

}  // namespace ipc_test

#endif  // TESTS_IPC_SAMPLE_MESSAGES_H_
