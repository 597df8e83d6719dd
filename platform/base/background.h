// Clean-up that need not hold up its caller: memory given back to the
// system and the blocks of a deleted file freed. One worker does the jobs in
// the order given, and the process waits for it as it exits, so none is
// lost and none outlives the process.
#pragma once

#include <functional>

namespace kv::background {

// Makes the worker now, where it can be made ahead of the work: a thread
// woken from its wait starts at once, a new one may wait for a processor.
void Start();
// Queues the job; without a worker to be had (or once the process is
// exiting) it runs here and now.
void Run(std::function<void()> job);
// Waits until every job queued so far is done.
void Drain();

}  // namespace kv::background
