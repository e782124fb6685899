#include "util/files.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace util {

namespace {

Error os_error(const std::string& what, int err) {
  return Error(what + ": " + std::strerror(err) + ".");
}

// The rename is only durable once the folder entry itself is on disk.
void sync_dir(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Status write_all(int fd, std::string_view data, int timeout_ms) {
  // send() with MSG_NOSIGNAL where fd is a socket, so a closed peer is an
  // error and not SIGPIPE; write() for everything else.
  bool socket = true;
  while (!data.empty()) {
    if (timeout_ms >= 0) {
      pollfd p{fd, POLLOUT, 0};
      int r = ::poll(&p, 1, timeout_ms);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return os_error("Writing failed", errno);
      if (r == 0) return Error("Writing failed: timed out.");
    }
    // With a time-out the send never blocks: the poll above does the waiting.
    const int flags = MSG_NOSIGNAL | (timeout_ms >= 0 ? MSG_DONTWAIT : 0);
    ssize_t n = socket ? ::send(fd, data.data(), data.size(), flags)
                       : ::write(fd, data.data(), data.size());
    if (n < 0 && socket && errno == ENOTSOCK) {
      socket = false;
      continue;
    }
    if (n < 0) {
      if (errno == EINTR || (timeout_ms >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
        continue;
      return os_error("Writing failed", errno);
    }
    if (n == 0) return Error("Writing failed: nothing was written.");
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status append_private_line(const std::filesystem::path& file, std::string_view line) {
  const std::string failed = "Couldn't write to " + file.string();
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return os_error("Opening failed", errno).context(failed);
  Status wrote = write_all(fd, line);
  if (::close(fd) != 0 && wrote.ok())
    return os_error("Closing the file failed", errno).context(failed);
  if (!wrote.ok()) return std::move(wrote).error().context(failed);
  return {};
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view data) {
  const std::string failed = "Couldn't write " + path.string();
  std::filesystem::path dir = path.parent_path();
  std::string tmpl = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  // mkstemp creates the file exclusively with mode 0600.
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return os_error("Couldn't create a temporary file", errno).context(failed);
  auto fail = [&](Error e) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return std::move(e).context(failed);
  };
  if (::fchmod(fd, 0600) != 0) return fail(os_error("Couldn't set the file's mode", errno));
  if (auto s = write_all(fd, data); !s.ok()) return fail(std::move(s).error());
  if (::fsync(fd) != 0) return fail(os_error("Flushing to disk failed", errno));
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    return os_error("Closing the file failed", err).context(failed);
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    return os_error("Replacing the file failed", err).context(failed);
  }
  sync_dir(dir);
  return {};
}

Status create_private_dir(const std::filesystem::path& dir) {
  const std::string failed = "Couldn't create the folder " + dir.string();
  if (dir.empty()) return {};
  std::filesystem::path current;
  for (const auto& part : dir) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    int err = errno;
    if (err != EEXIST)
      return os_error("Creating " + current.string() + " failed", err).context(failed);
    struct stat st {};
    if (::stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return Error(current.string() + " exists and is not a folder.").context(failed);
  }
  return {};
}

}  // namespace util

namespace util {

Result<std::string> read_regular_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; the
  // type is then checked on what was opened, not on the name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error("it isn't a regular file");
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      return Error(std::strerror(saved));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace util
