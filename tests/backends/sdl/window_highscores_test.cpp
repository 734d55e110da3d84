// The desktop keeps the highscore table in the user's data folder, and says so on standard error
// when it cannot write it there.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "backends/sdl/window_support.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned long kEscape = 0xff1b, kReturn = 0xff0d, kX = 0x78, kZero = 0x30;

class WindowHighscoresTest : public desktop_test::OnVirtualDisplayWithKeys {
 protected:
  void SetUp() override {
    OnVirtualDisplayWithKeys::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    home_ = desktop_test::TempPath("home");
    std::filesystem::create_directories(home_);
  }

  // Plays a game of one point in the window: through the intro, the title and the menu into a
  // game, one fast drop (a landing earns a point), Esc, Enter on the score box and Enter for the
  // name; the table is written and shown after it.
  std::string PlayAnEmptyGame(const std::string& xdg_data_home) {
    desktop_test::Program program(
        {"--mute"},
        desktop_test::WindowEnv(display_, {{"HOME", home_}, {"XDG_DATA_HOME", xdg_data_home}}));
    std::this_thread::sleep_for(3s);  // the window opens (slowly in a sanitizer build)
    typer_.MovePointer(960, 540);
    // Intro, the title's two phases, START, READY and its spark, the end of the game, the box.
    for (unsigned long key : {kEscape, kX, kX, kReturn, kX, kX, kZero, kEscape, kReturn, kReturn}) {
      typer_.Chord({key});
      std::this_thread::sleep_for(1500ms);
    }
    std::this_thread::sleep_for(1s);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitExit(10s), 0);
    return program.Stderr();
  }

  std::string home_;
};

TEST_F(WindowHighscoresTest, TheTableIsWrittenIntoTheDataFolderWhichIsMadeForIt) {
  const std::string data = home_ + "/data";  // not there yet: the program makes it
  const std::string err = PlayAnEmptyGame(data);
  const std::string file = data + "/vorkat/vorkat.hsc";
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << err;
  std::ifstream in(file);
  std::string first_name, first_score;
  std::getline(in, first_name);
  std::getline(in, first_score);
  EXPECT_EQ(first_name, "anonymous\r");
  // A point a landing; a slow machine may land one more piece before Esc arrives.
  EXPECT_GT(std::atoi(first_score.c_str()), 0) << first_score;
  EXPECT_EQ((std::filesystem::status(data + "/vorkat").permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_all);
  EXPECT_EQ(err, "");
}

TEST_F(WindowHighscoresTest, AnUnwritableDataFolderGivesOneLineNamingTheFileAndTheCause) {
  // A plain file where the data folder should be: no user, root included, can make it.
  const std::string blocker = home_ + "/blocker";
  std::ofstream(blocker) << "not a folder";
  const std::string err = PlayAnEmptyGame(blocker + "/data");
  EXPECT_EQ(err, "vorkat: cannot save the highscore table to " + blocker +
                     "/data/vorkat/vorkat.hsc: mkdir of " + blocker + "/data: Not a directory\n");
}

}  // namespace
