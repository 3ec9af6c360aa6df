#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A small fixed set of worker threads for one collection's kubectl calls. Tasks may submit further
// tasks; wait_idle() returns once every submitted task, including those, has finished. The destructor
// waits for the work and joins the threads.
namespace vantorix::kube {

class TaskPool {
public:
    explicit TaskPool(std::size_t workers);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // The task must not throw.
    void submit(std::function<void()> task);
    void wait_idle();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vantorix::kube
