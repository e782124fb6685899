// Named worker threads, detached or joined. The kernel keeps at most 15 bytes of a
// thread's name (what top and gdb show), so the name is cut there at a
// character boundary; the full name is used in log lines. A thread body never
// ends the program: whatever it throws is caught and written to standard
// error.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace util {

// A stop flag shared between an owner and its workers.
using StopFlag = std::shared_ptr<std::atomic<bool>>;
inline StopFlag make_stop_flag(bool value = false) {
  return std::make_shared<std::atomic<bool>>(value);
}

// The longest prefix of `name` that fits the kernel's 15 bytes without
// splitting a UTF-8 sequence.
inline std::string kernel_thread_name(const std::string& name) {
  constexpr size_t kMax = 15;
  if (name.size() <= kMax) return name;
  size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// Starts `body` on a thread named `name`, for the caller to join. Fails
// with the operating system's reason when the thread can't be made.
template <class F>
Result<std::thread> start_named(std::string name, F body) {
  try {
    return std::thread([name, body = std::move(body)]() mutable {
      pthread_setname_np(pthread_self(), kernel_thread_name(name).c_str());
      try {
        body();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: stopped by an unexpected failure: %s\n", name.c_str(), e.what());
      } catch (...) {
        std::fprintf(stderr, "%s: stopped by an unexpected failure\n", name.c_str());
      }
    });
  } catch (const std::system_error& e) {
    return Error(e.what()).context("Couldn't start the thread " + name);
  }
}

// The same on a detached thread.
template <class F>
Status spawn_named(std::string name, F body) {
  TV_ASSIGN(std::thread t, start_named(std::move(name), std::move(body)));
  t.detach();
  return {};
}

// Runs work(i) once for every i below `count`, spread over up to `threads`
// threads, the calling one among them; where no more threads can be made,
// those there do the rest. What a call of `work` throws is thrown here once
// all have finished.
template <class F>
void parallel_for(size_t count, unsigned threads, F work) {
  const size_t workers = std::min<size_t>(std::max(threads, 1u), count);
  if (workers <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::mutex failed_mutex;
  std::exception_ptr failed;
  auto run = [&] {
    for (size_t i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard lock(failed_mutex);
        if (!failed) failed = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  try {
    for (size_t i = 1; i < workers; ++i) pool.emplace_back(run);
  } catch (const std::system_error&) {
  }
  run();
  for (auto& t : pool) t.join();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace util
