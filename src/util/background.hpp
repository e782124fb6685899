// A value worked out on a thread of its own, for a caller with other work
// meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "util/channel.hpp"
#include "util/thread.hpp"

namespace util {

// work() on a named thread. get() waits for the answer and may be called
// once; where no thread could be had, or it ended without answering, work()
// runs there, where a failure is the caller's. The thread keeps work and
// what it holds alive, so a caller that stops early needn't wait for it.
template <class T>
class Background {
 public:
  Background(std::string name, std::function<T()> work) : shared_(std::make_shared<Shared>()) {
    shared_->work = std::move(work);
    auto [tx, rx] = make_channel<T>();
    shared_->answer = std::move(rx);
    shared_->started = spawn_named(std::move(name), [shared = shared_, tx = std::move(tx)] {
                         tx.send(shared->work());
                       }).ok();
  }

  T get() {
    if (shared_->started)
      if (auto answer = shared_->answer.recv()) return std::move(*answer);
    return shared_->work();
  }

 private:
  struct Shared {
    std::function<T()> work;
    Receiver<T> answer;
    bool started = false;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace util
