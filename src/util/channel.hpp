// Channels are the only way threads talk to each other here: a worker never
// touches its owner's state, it sends a message. A channel is unbounded (a send
// never blocks, so a worker can never deadlock on a slow window), takes any
// number of senders and may be read by several receivers that share the work
// (each message goes to exactly one of them).
//
// Closing follows ownership: when the last Sender is gone, receivers drain what
// is left and then see Closed; when the last Receiver is gone, send() fails and
// the message is dropped. Callers that don't care about a dropped message
// simply ignore send()'s answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace util {

enum class RecvStatus { Value, Empty, Timeout, Closed };

// The answer of a receive that may come back without a message.
template <class T>
struct Received {
  RecvStatus status = RecvStatus::Empty;
  std::optional<T> value;

  bool has_value() const { return value.has_value(); }
  bool closed() const { return status == RecvStatus::Closed; }
  bool timed_out() const { return status == RecvStatus::Timeout; }
};

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  size_t senders = 0;
  size_t receivers = 0;
};

// One end of a channel: copying it adds an end of the same kind, dropping the
// last one of a kind closes that side.
template <class T, bool IsSender>
class Endpoint {
 public:
  Endpoint() = default;
  Endpoint(const Endpoint& other) : state_(other.state_) { attach(); }
  Endpoint(Endpoint&& other) noexcept : state_(std::move(other.state_)) {}
  Endpoint& operator=(const Endpoint& other) {
    if (this != &other) {
      detach();
      state_ = other.state_;
      attach();
    }
    return *this;
  }
  Endpoint& operator=(Endpoint&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Endpoint() { detach(); }

  bool valid() const { return state_ != nullptr; }
  // Lets go of the channel early, as destroying this end would.
  void reset() { detach(); }

 protected:
  explicit Endpoint(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) { attach(); }

  std::shared_ptr<ChannelState<T>> state_;

 private:
  static size_t& count(ChannelState<T>& s) { return IsSender ? s.senders : s.receivers; }
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++count(*state_);
  }
  void detach() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --count(*state_) == 0;
      // Nobody will ever read what is left: free it now rather than with the
      // last sender.
      if (last && !IsSender) state_->queue.clear();
    }
    // Receivers blocked on an empty queue must learn that nothing more comes.
    if (last && IsSender) state_->ready.notify_all();
    state_.reset();
  }
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender : public detail::Endpoint<T, true> {
 public:
  Sender() = default;

  // Queues the message. False when no receiver is left (or this sender is
  // empty); the message is then dropped.
  bool send(T message) const {
    auto& state = this->state_;
    if (!state) return false;
    {
      std::lock_guard lock(state->mutex);
      if (state->receivers == 0) return false;
      state->queue.push_back(std::move(message));
    }
    state->ready.notify_one();
    return true;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state)
      : detail::Endpoint<T, true>(std::move(state)) {}
};

// A copy of a receiver shares the same queue: several workers can take turns
// on one job channel.
template <class T>
class Receiver : public detail::Endpoint<T, false> {
 public:
  Receiver() = default;

  // Blocks until a message arrives; nothing once the channel is closed and
  // drained.
  std::optional<T> recv() {
    auto& state = this->state_;
    if (!state) return std::nullopt;
    std::unique_lock lock(state->mutex);
    state->ready.wait(lock, [&] { return !state->queue.empty() || state->senders == 0; });
    return take();
  }

  // Waits at most `timeout` for a message.
  template <class Rep, class Period>
  Received<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    auto& state = this->state_;
    if (!state) return {RecvStatus::Closed, std::nullopt};
    std::unique_lock lock(state->mutex);
    bool woke = state->ready.wait_for(lock, timeout,
                                      [&] { return !state->queue.empty() || state->senders == 0; });
    if (!woke) return {RecvStatus::Timeout, std::nullopt};
    return answer();
  }

  // Takes a waiting message without blocking.
  Received<T> try_recv() {
    auto& state = this->state_;
    if (!state) return {RecvStatus::Closed, std::nullopt};
    std::unique_lock lock(state->mutex);
    return answer();
  }

  // True when a message is waiting to be taken.
  bool has_pending() const {
    auto& state = this->state_;
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    return !state->queue.empty();
  }

  // True when every sender is gone and nothing is left to take.
  bool is_closed() const {
    auto& state = this->state_;
    if (!state) return true;
    std::lock_guard lock(state->mutex);
    return state->senders == 0 && state->queue.empty();
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state)
      : detail::Endpoint<T, false>(std::move(state)) {}

  // Both run with the channel's lock held.
  std::optional<T> take() {
    auto& queue = this->state_->queue;
    if (queue.empty()) return std::nullopt;
    std::optional<T> out(std::move(queue.front()));
    queue.pop_front();
    return out;
  }
  Received<T> answer() {
    if (!this->state_->queue.empty()) return {RecvStatus::Value, take()};
    return {this->state_->senders == 0 ? RecvStatus::Closed : RecvStatus::Empty, std::nullopt};
  }
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// A message that only wakes its receiver.
struct Wake {};

}  // namespace util
