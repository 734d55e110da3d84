// The farewell screen's lines, colours and shading, and the way out through END and ESC: the
// same credits and the same farewell screen, then status 0.
#include "screens/exit_screen.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine/introspection.h"
#include "screens/main_menu.h"
#include "support/pages_support.h"
#include "support/screen_fixture.h"

namespace {

using pages_support::kSecond;
using screen_support::AttrAt;
using screen_support::TextAt;

// On the screen a banner '#' is expected as code 0xB1 and a '|' as 0xB3; the other banner
// characters keep their own codes.
constexpr int kShade = 0xB1;
constexpr int kVertical = 0xB3;
constexpr int kWhite = 15, kDarkGrey = 8, kCyan = 3, kGreen = 2;

// Tests screen codes, not banner text, so '|' counts only in its converted form. Shading is left
// out because it stays white.
bool IsStroke(int c) {
  return c == kVertical || c == '/' || c == '_';
}

// Going through unsigned char matters where char is signed: 0xB1 would come back as -79 and never
// equal kShade (177).
int CharCode(int row, int col) {
  return static_cast<unsigned char>(TextAt(row, col, 1)[0]);
}

class FarewellTest : public screen_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Starting in a graphics mode makes the later text mode check prove that DrawFarewellScreen
    // switches by itself.
    platform::SetMode(platform::Mode::Mode640x480);  // where the credits leave the screen
    screens::DrawFarewellScreen();
  }
};

TEST(FarewellBanner, SevenLinesOfFacesAndStrokesWithinTheirColumns) {
  for (size_t i = 0; i < screens::kFarewellBanner.size(); ++i) {
    const std::string_view line = screens::kFarewellBanner[i];
    SCOPED_TRACE(i + 1);
    EXPECT_GE(line.size(), 65u);
    EXPECT_LE(line.size(), 68u);
    EXPECT_EQ(line.find_first_not_of(' '), i == 0 ? 9u : 8u);
    EXPECT_LE(line.find_last_not_of(' '), 66u);
    EXPECT_EQ(line.find_first_not_of(" #|/_"), std::string_view::npos);
  }
  // The last line lands on row 11 and fills columns 1 to 68, so the version text expected at
  // column 69 follows it directly.
  EXPECT_EQ(screens::kFarewellBanner[6].size(), 68u);
}

TEST_F(FarewellTest, NoticeThanksBannerVersionAndDate) {
  EXPECT_EQ(platform::CurrentMode(), platform::Mode::ModeText80x25);
  EXPECT_EQ(platform::ScreenName(), "exit");
  pages_support::Shot(platform::GetScreen(), "farewell");
  // Row 1: 79 cells of blue on red, the notice at the left end and the credit at the right.
  const std::string notice = TextAt(1, 1, 79);
  EXPECT_NE(notice.front(), ' ');
  EXPECT_NE(notice.back(), ' ');
  EXPECT_NE(notice.find("  "), std::string::npos);
  EXPECT_NE(notice.find("The VORKAT team"), std::string::npos);
  // Background times 16 plus foreground: red 4 and blue 1 give 65.
  for (int col = 1; col <= 79; ++col) EXPECT_EQ(AttrAt(1, col), 4 * 16 + 1) << col;
  EXPECT_EQ(TextAt(2, 1, 80), std::string(80, ' '));
  EXPECT_EQ(TextAt(3, 1, 18), "Thanks for playing");
  EXPECT_EQ(AttrAt(3, 1), kGreen);
  EXPECT_EQ(TextAt(4, 1, 80), std::string(80, ' '));
  EXPECT_EQ(TextAt(11, 69, 5), " v2.2");
  EXPECT_EQ(AttrAt(11, 70), kCyan);
  // 67 blanks put the bracket in column 68, the cell whose colour is checked next.
  EXPECT_EQ(TextAt(12, 1, 77), std::string(67, ' ') + "(22.11.98)");
  EXPECT_EQ(AttrAt(12, 68), kCyan);
}

TEST_F(FarewellTest, OnlyTheBannerStrokesTurnDarkGrey) {
  for (int row = 5; row <= 11; ++row) {
    const std::string_view line = screens::kFarewellBanner[static_cast<size_t>(row - 5)];
    for (int col = 1; col <= static_cast<int>(line.size()); ++col) {
      const char want = line[static_cast<size_t>(col - 1)];
      const int c = CharCode(row, col);
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      if (want == '#') {
        EXPECT_EQ(c, kShade);
        EXPECT_EQ(AttrAt(row, col), kWhite);
      } else if (want == '|') {
        EXPECT_EQ(c, kVertical);
        EXPECT_EQ(AttrAt(row, col), kDarkGrey);
      } else {
        EXPECT_EQ(c, static_cast<unsigned char>(want));
        // The colour of a blank is not checked, since its foreground cannot be seen.
        if (want != ' ') {
          EXPECT_EQ(AttrAt(row, col), kDarkGrey);
        }
      }
    }
  }
  // Nothing outside the banner rows is a stroke, so nothing else changed its colour.
  for (int row : {1, 2, 3, 4, 12, 13, 20, 25})
    for (int col = 1; col <= 80; ++col)
      EXPECT_FALSE(IsStroke(CharCode(row, col))) << row << "," << col;
  EXPECT_EQ(AttrAt(12, 68), kCyan);
}

// Runs the main menu with `keys` in a child process and returns what it leaves behind: the exit
// status, the last credits frame (pixels and palette) and the final text screen.
struct WayOut {
  int status = -1;
  std::string credits;
  std::string farewell;
};

class RecordingBackend : public pages_support::FrameBackend {
 public:
  explicit RecordingBackend(int fd) : fd_(fd) {
    // Every wait in the credits' graphics mode overwrites the copy, so the last frame remains,
    // while the counter keeps the total.
    on_wait = [this] {
      if (platform::CurrentMode() != platform::Mode::Mode320x200) return;
      const platform::Screen& s = platform::GetScreen();
      credits_.assign(reinterpret_cast<const char*>(s.pixels.data()), 320 * 200);
      credits_.append(reinterpret_cast<const char*>(s.palette.data()), sizeof s.palette);
      ++frames_;
    };
  }
  // Sends the frame count, a newline, the credits, then characters and attributes. The write comes
  // before the base call, where the process is expected to end.
  void Shutdown(int status) override {
    const platform::Screen& s = platform::GetScreen();
    std::string out = std::to_string(frames_) + "\n" + credits_;
    out.append(reinterpret_cast<const char*>(s.chars.data()), s.chars.size());
    out.append(reinterpret_cast<const char*>(s.attrs.data()), s.attrs.size());
    [[maybe_unused]] ssize_t n = ::write(fd_, out.data(), out.size());
    FakeBackend::Shutdown(status);
  }

 private:
  int fd_;
  int frames_ = 0;
  std::string credits_;
};

WayOut LeaveThroughTheMenu(std::initializer_list<std::string> keys) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    RecordingBackend backend(pipe_fds[1]);
    platform::SetBackend(&backend);
    platform::ClearKeys();
    platform::SetFailureSink(nullptr);
    platform::SetMode(platform::Mode::Mode640x480);
    // Keys come 100 ms apart, so five keys end at 0.5 s and "x" follows at 5.5 s. The gap after
    // the last key is the same for any key list, which lets two runs show equally many credits
    // frames.
    uint64_t at = 0;
    for (const std::string& key : keys) backend.ScheduleKey(at += 100'000'000, key);
    backend.ScheduleKey(at + 5 * kSecond, "x");  // ends the colour rotation
    screens::MainMenu();
    ::_exit(99);  // the menu came back: wrong
  }
  ::close(pipe_fds[1]);
  WayOut out;
  std::string data;
  char buffer[65536];
  // Reads until the child's end of the pipe closes, and before waitpid: the child sends over
  // 68,000 bytes, and if they exceed the pipe's capacity it blocks until someone reads.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    data.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal leaves the status at -1, which no expected exit code matches.
  if (WIFEXITED(status)) out.status = WEXITSTATUS(status);
  // 2000 characters and 2000 attributes. This part has a fixed size, so it is cut from the end;
  // the rest varies with the digits of the count.
  const size_t text_size = 2 * 80 * 25;
  if (data.size() < text_size) return out;
  out.farewell = data.substr(data.size() - text_size);
  out.credits = data.substr(0, data.size() - text_size);
  return out;
}

TEST(WayOut, EscInTheMenuGivesTheSameCreditsAndFarewellAsEnd) {
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  // Four of these move from START to END.
  const std::string kDown("\0P", 2);
  const WayOut end = LeaveThroughTheMenu({kDown, kDown, kDown, kDown, "\r"});
  const WayOut esc = LeaveThroughTheMenu({"\x1b"});
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(esc.status, 0);
  ASSERT_FALSE(end.credits.empty());
  // stoi stops at the newline after the count. Recolouring takes 201 frames, so a higher count
  // means the rotation was reached.
  EXPECT_GT(std::stoi(end.credits), 201);  // recoloured and rotated
  EXPECT_TRUE(end.credits == esc.credits) << "the credits differ";
  EXPECT_TRUE(end.farewell == esc.farewell) << "the farewell screens differ";

  // It is the farewell screen as drawn on its own.
  testing_support::FakeBackend backend;
  platform::SetBackend(&backend);
  platform::SetMode(platform::Mode::Mode640x480);
  screens::DrawFarewellScreen();
  const platform::Screen& s = platform::GetScreen();
  // Characters before attributes, the same order as in Shutdown, or the comparison would fail.
  std::string farewell(reinterpret_cast<const char*>(s.chars.data()), s.chars.size());
  farewell.append(reinterpret_cast<const char*>(s.attrs.data()), s.attrs.size());
  EXPECT_TRUE(end.farewell == farewell);
  platform::SetMode(platform::Mode::Mode640x480);
}

}  // namespace
