#include "resources/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace velk {
namespace {

// Every task of every batch runs exactly once, whatever the number of helpers and tasks, and the
// threads started with the first batch serve all the later ones.
TEST(WorkerPool, RunsEachTaskOnceAndKeepsItsThreads) {
    struct Case {
        unsigned helpers;
        size_t tasks;
        size_t started;  // threads started after the first batch
    };
    const Case cases[] = {{0, 5, 0}, {1, 1, 0}, {1, 2, 1}, {3, 2, 1}, {3, 9, 3}, {15, 64, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.helpers) + " helpers, " + std::to_string(c.tasks) + " tasks");
        WorkerPool pool(c.helpers);
        for (int batch = 0; batch < 20; ++batch) {
            std::vector<std::atomic<int>> runs(c.tasks);
            bool meanwhile_ran = false;
            pool.run(
                c.tasks, [&](size_t i) { runs[i].fetch_add(1); }, [&] { meanwhile_ran = true; });
            EXPECT_TRUE(meanwhile_ran);
            for (const std::atomic<int>& n : runs) EXPECT_EQ(n.load(), 1);
            EXPECT_EQ(pool.started(), c.started);
        }
    }
}

// A task that throws does not stop the others; the exception reaches the caller once they are
// done, and the pool serves the next batch.
TEST(WorkerPool, ThrowsATasksExceptionOnTheCallersThread) {
    WorkerPool pool(4);
    std::atomic<int> done{0};
    EXPECT_THROW(pool.run(8,
                          [&](size_t i) {
                              if (i == 3) throw std::runtime_error("task 3");
                              done.fetch_add(1);
                          }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 7);
    pool.run(8, [&](size_t) { done.fetch_add(1); });
    EXPECT_EQ(done.load(), 15);
}

}  // namespace
}  // namespace velk
