/*
 * Checks the systemd unit and the desktop autostart entry built from a program path and a data
 * folder, once in full and then for paths holding characters with a meaning in those formats.
 */
#include "service/unit.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ServiceUnit, RunsTheServiceForItsDataFolder) {
  auto text = service::unit_text("/opt/tamsivane/bin/tamsivane", "/home/ann/.local/share/Tamsivane/data");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "[Unit]\n"
            "Description=Tamsivane background mail sync\n"
            "\n"
            "[Service]\n"
            "Type=simple\n"
            "Environment=\"TAMSIVANE_DATA_DIR=/home/ann/.local/share/Tamsivane/data\"\n"
            "ExecStart=\"/opt/tamsivane/bin/tamsivane\" service run\n"
            "Restart=on-failure\n"
            "RestartSec=10\n"
            "\n"
            "[Install]\n"
            "WantedBy=default.target\n");
}

// systemd takes a single % as the start of a specifier, so 100% is written 100%%. Quotes inside
// the quoted path get a backslash.
TEST(ServiceUnit, QuotesWhatSystemdWouldInterpret) {
  auto text = service::unit_text("/x/my \"app\"/t", "/d/100%/$HOME\\x");
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find("Environment=\"TAMSIVANE_DATA_DIR=/d/100%%/$$HOME\\\\x\"\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("ExecStart=\"/x/my \\\"app\\\"/t\" service run\n"), std::string::npos) << *text;
}

TEST(ServiceUnit, AutostartEntryQuotesExecArguments) {
  // An Exec value is unescaped twice, first as a string and then as a quoted argument: \\$x
  // becomes \$x and then $x.
  auto text = service::autostart_text("/opt/t s/tamsivane", "/d/$x");
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find("Exec=env \"TAMSIVANE_DATA_DIR=/d/\\\\$x\" \"/opt/t s/tamsivane\" service run\n"),
            std::string::npos)
      << *text;
}

// A line break would end the value and begin a new directive, so both builders return an error for
// it.
TEST(ServiceUnit, RefusesLineBreaks) {
  EXPECT_FALSE(service::unit_text("/bin/t\nExecStartPre=/bin/evil", "/d").ok());
  EXPECT_FALSE(service::autostart_text("/bin/t", "/d\nExec=evil").ok());
}

}  // namespace
