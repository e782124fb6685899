/*
 * Exercises channels whose state follows from the Sender and Receiver handles that still exist.
 * Copies of a handle share one channel: it reads as closed once the last sender is gone and the
 * queue is empty, and send returns false once no receiver is left. The threaded tests therefore
 * drop their own sender as well as the threads' copies, or a recv loop would wait forever. The
 * last two tests cover thread names and an exception inside a detached thread.
 */
#include "util/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "util/thread.hpp"

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAcrossProducers) {
  auto [tx, rx] = util::make_channel<int>();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([tx = tx, p] {
      for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(p * 10000 + i));
    });
  }
  // Each producer has its own copy of the sender, so the channel closes when the last of them
  // ends. Keeping this one would leave the loop below waiting after message 4000.
  tx.reset();
  std::vector<int> last(4, -1);
  int count = 0;
  while (auto v = rx.recv()) {
    // For example, 20005 is message 5 of producer 2.
    int p = *v / 10000, i = *v % 10000;
    EXPECT_GT(i, last[p]) << "messages of one producer stay in order";
    last[p] = i;
    ++count;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(count, 4000);
  EXPECT_TRUE(rx.is_closed());
}

TEST(Channel, ReceiveStatuses) {
  auto [tx, rx] = util::make_channel<std::string>();
  EXPECT_EQ(rx.try_recv().status, util::RecvStatus::Empty);
  EXPECT_FALSE(rx.has_pending());
  EXPECT_EQ(rx.recv_for(1ms).status, util::RecvStatus::Timeout);

  tx.send("a");
  EXPECT_TRUE(rx.has_pending());
  auto got = rx.recv_for(1ms);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got.value, "a");

  // Messages sent before the last sender went away are still delivered.
  tx.send("b");
  tx.reset();
  // Closed means no sender and nothing queued, so "b" has to be taken before the state changes.
  EXPECT_FALSE(rx.is_closed());
  EXPECT_EQ(*rx.try_recv().value, "b");
  EXPECT_TRUE(rx.is_closed());
  EXPECT_EQ(rx.try_recv().status, util::RecvStatus::Closed);
  EXPECT_EQ(rx.recv_for(1s).status, util::RecvStatus::Closed);
  EXPECT_FALSE(rx.recv().has_value());
}

TEST(Channel, SendFailsOnceEveryReceiverIsGone) {
  auto [tx, rx] = util::make_channel<int>();
  auto second = rx;
  rx.reset();
  EXPECT_TRUE(tx.send(1)) << "a copy of the receiver still listens";
  second.reset();
  EXPECT_FALSE(tx.send(2));
  util::Sender<int> empty;
  EXPECT_FALSE(empty.send(3));
}

TEST(Channel, BlockedReceiverWakesWhenLastSenderLeaves) {
  auto [tx, rx] = util::make_channel<int>();
  std::atomic<bool> done{false};
  std::thread waiter([&, rx = std::move(rx)]() mutable {
    EXPECT_FALSE(rx.recv().has_value());
    done = true;
  });
  auto copy = tx;
  tx.reset();
  // The pause gives a wrongly woken waiter time to set the flag.
  std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(done) << "a copied sender keeps the channel open";
  copy.reset();
  waiter.join();
  EXPECT_TRUE(done);
}

TEST(Channel, SharedReceiversSplitTheWork) {
  auto [tx, rx] = util::make_channel<int>();
  // Guards the set, which three workers fill at once.
  std::mutex m;
  std::multiset<int> seen;
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, rx = rx]() mutable {
      while (auto v = rx.recv()) {
        std::lock_guard lock(m);
        seen.insert(*v);
      }
    });
  }
  rx.reset();
  for (int i = 0; i < 300; ++i) tx.send(i);
  // With the only sender gone, each worker's recv drains what is left and then returns nothing,
  // which lets the joins finish.
  tx.reset();
  for (auto& t : workers) t.join();
  EXPECT_EQ(seen.size(), 300u);
  EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 300u) << "each message taken once";
}

TEST(NamedThread, KernelNameIsCutAtFifteenBytesOnACharacterBoundary) {
  EXPECT_EQ(util::kernel_thread_name("tamsivane-sync"), "tamsivane-sync");
  // Linux keeps 16 bytes for a thread name with its closing NUL, which leaves 15 for text.
  EXPECT_EQ(util::kernel_thread_name("tamsivane-autolabel"), "tamsivane-autol");
  // "é" is two bytes starting at offset 14: it must not be split.
  EXPECT_EQ(util::kernel_thread_name("tamsivane-abcd\xC3\xA9xyz"), "tamsivane-abcd");
}

TEST(NamedThread, RunsDetachedWithItsNameAndSurvivesAThrow) {
  auto [tx, rx] = util::make_channel<std::string>();
  ASSERT_TRUE(util::spawn_named("tamsivane-autolabel", [tx = tx] {
                char name[32] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                // The name is sent before the throw, so its arrival proves the thread ran. The
                // exception must be caught within the thread, since an uncaught one would end the
                // whole test program.
                tx.send(name);
                throw std::runtime_error("boom");
              }).ok());
  auto got = rx.recv_for(5s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got.value, "tamsivane-autol");
}
