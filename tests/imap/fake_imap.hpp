// A minimal scripted IMAP responder on top of FakeServer's connections: it
// answers LOGIN, CAPABILITY, LIST, STATUS, SELECT and LOGOUT from a table the
// test fills, and hands every other command to the test.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "servers.hpp"

namespace imap::testing {

struct FakeImap {
  std::string capabilities = "IMAP4rev1 MOVE UIDPLUS";
  std::vector<std::string> list_lines;          // untagged lines for LIST
  std::map<std::string, std::string> status;    // quoted name -> "(MESSAGES n UNSEEN m)"
  std::vector<std::string> failing_status;      // quoted names whose STATUS answers NO
  std::vector<std::string> commands;            // every command line received, tag removed
  // Other commands: return the whole answer (untagged lines and the tagged
  // line), "{tag}" replaced by the tag; empty means "OK done".
  std::function<std::string(const std::string& command)> other;

  // Serves one connection already past its greeting until LOGOUT or EOF.
  void serve(FakeConnection& conn);
};

}  // namespace imap::testing
