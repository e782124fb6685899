// The program run as a process against the team fake: a data folder it
// signs in from, and one command's status and output.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "settings/sign_in.hpp"
#include "support.hpp"
#include "sync/process.hpp"

namespace team_test {

using sync_test::Outcome;

// A Microsoft 365 data folder holding this ID token in a token file the
// program reads without a key store here: unsealed.
inline void sign_in_folder(const std::filesystem::path& folder, const std::string& id_token) {
  std::filesystem::remove(folder / "tokens.json");
  settings::SignInConfig config;
  config.mode = "m365";
  ASSERT_TRUE(settings::save_config(config, folder).ok());
  save_id_token(*graph_over(folder, false), id_token);
}

// Runs `tamsivane <command>` on the data folder with the run's test trust,
// the team service's name pointed at `fake`. The bearer never reaches the
// output.
inline Outcome run_program(const std::filesystem::path& folder, const TeamFake& fake,
                           const std::string& command, const std::string& id_token) {
  const auto out = folder / "out.txt", err = folder / "err.txt";
  const std::string line = "env -u DBUS_SESSION_BUS_ADDRESS TAMSIVANE_DATA_DIR='" +
                           folder.string() + "' TAMSIVANE_TEST_CA='" + graph_test::certs() +
                           "/ca.pem' TAMSIVANE_TEST_CONNECT_TO='" + fake.connect_to() +
                           "' '" TAMSIVANE_PROGRAM "' " + command + " >'" + out.string() + "' 2>'" +
                           err.string() + "'";
  const int raw = std::system(line.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = sync_test::read_text(out);
  // Every connecting command notes the test trust first; the rest is ours.
  std::istringstream lines(sync_test::read_text(err));
  for (std::string l; std::getline(lines, l);)
    if (l.find("Test trust settings are in force") == std::string::npos) r.err += l + "\n";
  EXPECT_EQ(r.out.find(id_token), std::string::npos);
  EXPECT_EQ(r.err.find(id_token), std::string::npos);
  return r;
}

}  // namespace team_test
