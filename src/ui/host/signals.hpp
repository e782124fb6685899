// SIGTERM, SIGINT and SIGHUP (a logout, a closed terminal) end the window as its
// close button does, except that no one is there to answer a question. The
// handler only notes the signal; a small thread turns it into a wake of the
// window's loop, which looks at caught() between frames.
#pragma once

#include <signal.h>

#include <thread>

namespace ui::host {

class StopSignals {
 public:
  // Installs the handlers; the previous ones come back with the destructor.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool caught() const;

 private:
  struct sigaction old_term_ {};
  struct sigaction old_hup_ {};
  struct sigaction old_int_ {};
  std::thread watcher_;
};

}  // namespace ui::host
