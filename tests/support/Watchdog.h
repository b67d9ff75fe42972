#pragma once
// Runs a call that could block forever when the code under test is wrong (opening a named pipe,
// reading a device) on a thread of its own and waits for it with a deadline. A call still running
// then has hung: the test program says which and aborts, since a blocked thread can be neither
// stopped nor joined, and a test runner that waits forever tells nobody anything.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

template <typename F>
auto RunWithDeadline(const char* what, F&& fn, std::chrono::seconds limit = std::chrono::seconds(30))
{
    using R = std::invoke_result_t<F>;
    std::packaged_task<R()> task(std::forward<F>(fn));
    std::future<R> result = task.get_future();
    std::thread worker(std::move(task));
    if (result.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "HANG: %s did not return within %lld s\n", what, static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    }
    worker.join();
    return result.get();
}
