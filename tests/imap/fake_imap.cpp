/*
 * Plays the server's side of IMAP for tests: serve() takes one command line at a time, offers it
 * to the test's hooks first, and otherwise answers from the tables in FakeImap. FakeImapServer
 * runs it over TLS and gives each connection its own copy of the configuration, while the command
 * log is shared through a pointer.
 */
#include "fake_imap.hpp"

#include <algorithm>

namespace imap::testing {

namespace {
std::string upper_word(const std::string& s) {
  std::string w = s.substr(0, s.find(' '));
  for (char& c : w) c = char(std::toupper(static_cast<unsigned char>(c)));
  return w;
}
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a replacement that itself contains `from` is not
  // expanded again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}
}  // namespace

void FakeImap::serve(FakeConnection& conn) {
  for (;;) {
    std::string line = conn.read_line();
    if (conn.eof()) return;
    size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string tag = line.substr(0, sp);
    std::string cmd = line.substr(sp + 1);
    // Recorded before the hooks run, so a command that makes close_before hang up still shows in
    // the log.
    commands.push_back(cmd);
    if (log) log->add(cmd);
    if (close_before && close_before(cmd)) {
      conn.close();
      return;
    }
    if (answer && answer(conn, tag, cmd)) {
      // Writing nothing probes the connection: if the hook's answer left it closed, the session
      // ends here.
      if (!conn.write("")) return;
      continue;
    }
    std::string word = upper_word(cmd);
    if (word == "LOGIN") {
      conn.write(tag + " OK logged in\r\n");
    } else if (word == "CAPABILITY") {
      conn.write("* CAPABILITY " + capabilities + "\r\n" + tag + " OK done\r\n");
    } else if (word == "LIST") {
      std::string out;
      for (const auto& l : list_lines) out += l + "\r\n";
      conn.write(out + tag + " OK listed\r\n");
    } else if (word == "STATUS") {
      std::string rest = cmd.substr(7);
      // The last " (" starts the item list, so `"A (b)" (MESSAGES)` yields `"A (b)"`, with the
      // quotes that the table keys also carry.
      std::string name = rest.substr(0, rest.rfind(" ("));
      if (std::find(failing_status.begin(), failing_status.end(), name) != failing_status.end()) {
        conn.write(tag + " NO no such folder\r\n");
      } else {
        auto it = status.find(name);
        std::string items = it == status.end() ? "(MESSAGES 0 UNSEEN 0)" : it->second;
        conn.write("* STATUS " + name + " " + items + "\r\n" + tag + " OK status\r\n");
      }
    } else if (word == "LOGOUT") {
      conn.write("* BYE bye\r\n" + tag + " OK logged out\r\n");
      return;
    } else {
      std::string answer = other ? other(cmd) : "";
      if (answer.empty()) answer = "{tag} OK done\r\n";
      conn.write(replace_all(answer, "{tag}", tag));
    }
  }
}

FakeImapServer::FakeImapServer(FakeImap imap, std::string host, std::vector<std::string> certs)
    : ca_(dir_.path() + "/certs"),
      imap_(std::move(imap)),
      host_(std::move(host)),
      certs_(std::move(certs)) {
  imap_.log = log_;
  server_ = std::make_unique<FakeServer>(
      [this](FakeConnection& c, int index) {
        FakeImap copy;
        {
          std::lock_guard lock(mutex_);
          copy = imap_;
        }
        // The index is clamped: with two names, indexes 0, 1 and 2 pick entries 0, 1 and 1. The
        // list must hold at least one name.
        const std::string& cert = certs_[std::min<size_t>(size_t(index), certs_.size() - 1)];
        if (!c.start_tls(ca_, cert)) return;
        c.write("* OK fake ready\r\n");
        copy.serve(c);
      },
      host_);
}

ConnectOptions FakeImapServer::options() const {
  ConnectOptions o;
  o.trust.extra_ca_file = ca_.ca();
  o.timeouts.read_ms = 5'000;
  return o;
}

}  // namespace imap::testing
