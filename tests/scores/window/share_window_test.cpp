// A game played in the window with --share reaches the shared table, replayed on its bench.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "backends/sdl/window_support.h"
#include "scores/scores_support.h"

namespace {

using namespace std::chrono_literals;
using desktop_test::Program;
using desktop_test::TimedKey;

constexpr unsigned long kEscape = 0xff1b, kReturn = 0xff0d;

class ShareWindow : public desktop_test::OnVirtualDisplayWithKeys {};

TEST_F(ShareWindow, AWindowGameIsStoredWithTheScoreItsReplayGives) {
  const std::string dir = scores_support::TempDir("share-window");
  scores_support::Service service(dir + "/scores.db", {"--rate", "0"});
  ASSERT_TRUE(service.ok());
  const std::string snapshot = dir + "/window.ppm";
  // The window keeps its table in this test's folder.
  std::map<std::string, std::string> env = WindowEnv(snapshot);
  env["XDG_DATA_HOME"] = dir;
  Program program({"--share", service.url()}, env);
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, 30s).has_value()) << program.Stderr();
  typer_.MovePointer(960, 540);
  const TimedKey keys[] = {
      {kEscape, 800ms},  {'x', 600ms},      {'x', 800ms},       // intro, title, menu
      {kReturn, 800ms},  {'x', 1500ms},                         // START, READY
      {'0', 1500ms},     {'0', 1500ms},     {kEscape, 4000ms},  // two pieces, the end
      {kReturn, 1500ms},                                        // the score box
      {'w', 300ms},      {kReturn, 1500ms},                     // the name
      {'x', 1500ms},                                            // the table; back to the menu
  };
  typer_.Type(keys);
  program.Signal(SIGTERM);  // the program ends once the game has been sent
  ASSERT_EQ(program.WaitExit(30s), 0) << program.Stderr();
  EXPECT_NE(program.Stderr().find("vorkat: --share: stored as game 1, rank 1 with "),
            std::string::npos)
      << program.Stderr();
  httplib::Client client(service.url());
  const auto table = client.Get("/api/table");
  ASSERT_TRUE(table);
  const auto entries = nlohmann::json::parse(table->body)["entries"];
  ASSERT_EQ(entries.size(), 1u);
  // A busy machine may have taken the drops before the game began: no points, no name.
  EXPECT_EQ(entries[0]["name"], entries[0]["points"].get<int>() > 0 ? "w" : "anonymous");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
