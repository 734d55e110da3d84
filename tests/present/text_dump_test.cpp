// The text screen printed for the terminal: characters as UTF-8, colours as ANSI codes.
#include "present/text_dump.h"

#include <gtest/gtest.h>

#include "machine/display.h"
#include "support/fake_backend.h"

namespace {

TEST(TextDumpTest, RowsDownToTheLastWrittenOneWithColoursAndBoxCharacters) {
  testing_support::FakeBackend backend;
  platform::SetBackend(&backend);
  platform::SetMode(platform::Mode::Mode640x480);
  EXPECT_EQ(platform::TextScreenForTerminal(platform::GetScreen()), "");
  platform::SetMode(platform::Mode::ModeText80x25);
  platform::SetTextColours(14, 1);  // yellow on blue
  platform::Print("\xC9\xCD", platform::PrintEnd::Stay);
  platform::SetTextColours(7, 0);
  platform::Print(" ok");
  platform::SetTextCursor(3, 1);
  platform::Print("x   ");
  const std::string want =
      "\x1b[0;93;44m\xE2\x95\x94\xE2\x95\x90\x1b[0;37;40m ok\x1b[0m\n"
      "\x1b[0m\n"
      "\x1b[0;37;40mx\x1b[0m\n";
  EXPECT_EQ(platform::TextScreenForTerminal(platform::GetScreen()), want);
}

}  // namespace
