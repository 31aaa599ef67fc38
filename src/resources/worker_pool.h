#pragma once
// A few threads started once for a run and handed batch after batch of numbered tasks, so that a
// run of many pieces does not pay a thread start per piece.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velk {

/// Threads that wait for batches of tasks. The calling thread works on each batch too, so a pool
/// whose threads could not start still runs every task, inline, with the same results.
class WorkerPool {
public:
    /// Up to `helpers` threads beside the caller, started by the first batch of two or more tasks.
    explicit WorkerPool(unsigned helpers) : helpers_(helpers) {}
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    /// Runs `task(i)` once for every i below `count`, on the pool's threads and this one, which
    /// first does `meanwhile` (when given) and then takes tasks until none is left. Returns once
    /// every task has finished; the first exception a task threw is thrown again here.
    void run(size_t count, const std::function<void(size_t)>& task,
             const std::function<void()>& meanwhile = {});

    /// The threads started so far.
    size_t started() const { return threads_.size(); }

private:
    void start_threads(size_t wanted);
    // Waits for each batch after the one numbered `seen` and works on it.
    void serve(size_t seen);
    // Takes the batch's tasks one by one until none is left.
    void take_tasks();

    unsigned helpers_;
    bool tried_to_start_ = false;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    bool stopping_ = false;
    // Counts the batches handed out, so a waiting thread can tell a new one from the last.
    size_t batch_ = 0;
    // The threads between seeing a batch and being done with it.
    size_t busy_ = 0;
    const std::function<void(size_t)>* task_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;
    size_t finished_ = 0;
    std::exception_ptr failure_;
};

/// Keeps a pool whose threads wait for batches until the process ends, for a process about to
/// exit: waking each thread and waiting for it to end costs more than the exit takes them all.
void leave_to_exit(std::unique_ptr<WorkerPool> pool);

}  // namespace velk
