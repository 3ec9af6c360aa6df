/*
 * Runs submitted closures on a fixed set of threads that share one mutex-guarded queue and a busy
 * counter. Workers sleep on wake_ until work or shutdown arrives. The worker that finishes the
 * last running task with an empty queue signals idle_, which wait_idle blocks on.
 */
#include "kube/task_pool.hpp"

#include <algorithm>

namespace vantorix::kube {

TaskPool::TaskPool(std::size_t workers) {
    // A request for zero workers still starts one thread, so submitted tasks always have a runner.
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
    // Waiting first lets queued tasks, including any they submit, finish before the workers are
    // told to stop.
    wait_idle();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void TaskPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskPool::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void TaskPool::work() {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The queue can be empty here only once stopping_ is set, so the worker exits; while
            // stopping, leftover tasks are still taken first.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
            // busy_ rises before the lock is released, so wait_idle cannot see an empty queue and
            // zero busy while a task is about to run.
            ++busy_;
        }
        task();
        {
            std::lock_guard lock(mutex_);
            --busy_;
            if (queue_.empty() && busy_ == 0) idle_.notify_all();
        }
    }
}

}  // namespace vantorix::kube
