#include "resources/worker_pool.h"

#include <algorithm>

#include "resources/resources.h"

namespace velk {

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::start_threads(size_t wanted) {
    tried_to_start_ = true;
    threads_.reserve(wanted);
    // Only this thread hands out batches, so it reads the count without the lock.
    const size_t seen = batch_;
    while (threads_.size() < wanted) {
        std::thread thread;
        // A thread that cannot start leaves its share of every batch to the others.
        if (!try_start_thread(thread, [this, seen] { serve(seen); })) break;
        threads_.push_back(std::move(thread));
    }
}

void WorkerPool::run(size_t count, const std::function<void(size_t)>& task,
                     const std::function<void()>& meanwhile) {
    if (count >= 2 && !tried_to_start_) start_threads(std::min<size_t>(helpers_, count - 1));
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A thread that saw the last batch late may still be looking at its counters.
        work_done_.wait(lock, [this] { return busy_ == 0; });
        task_ = &task;
        count_ = count;
        next_ = 0;
        finished_ = 0;
        failure_ = nullptr;
        ++batch_;
    }
    if (count >= 2 && !threads_.empty()) work_ready_.notify_all();
    if (meanwhile) {
        try {
            meanwhile();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
    }
    take_tasks();
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        work_done_.wait(lock, [this] { return finished_ == count_ && busy_ == 0; });
        task_ = nullptr;
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void WorkerPool::take_tasks() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < count_) {
        const size_t index = next_++;
        const std::function<void(size_t)>& task = *task_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            task(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) failure_ = failure;
        if (++finished_ == count_) work_done_.notify_all();
    }
}

void WorkerPool::serve(size_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [&] { return stopping_ || batch_ != seen; });
        if (stopping_) return;
        seen = batch_;
        ++busy_;
        lock.unlock();
        take_tasks();
        lock.lock();
        if (--busy_ == 0) work_done_.notify_all();
    }
}

void leave_to_exit(std::unique_ptr<WorkerPool> pool) {
    // Reachable from a static pointer, so leak checkers see kept memory, not lost memory.
    static auto* kept = new std::vector<std::unique_ptr<WorkerPool>>();
    kept->push_back(std::move(pool));
}

}  // namespace velk
