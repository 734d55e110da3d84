// The points panel at the left of the game screen.
#include "hud/score_panel.h"

#include <string>

#include "board/score_board.h"
#include "machine/display.h"
#include "machine/numbers.h"

namespace hud {

namespace {

constexpr int kPanelColumn = 10;  // labels from here, values from column 18
size_t g_shown_points_width = 0;  // characters of the points value on the screen now

void WriteLine(int row, std::string_view label, int label_colour, const std::string& value,
               int value_colour) {
  platform::SetTextCursor(row, kPanelColumn);
  platform::SetForeground(label_colour);
  platform::Print(label, platform::PrintEnd::Stay);
  platform::SetForeground(value_colour);
  platform::Print(value, platform::PrintEnd::Stay);
}

}  // namespace

void DrawScorePanel() {
  // A blank and the digits; blanks cover what is left of a longer score shown before.
  std::string points = platform::NumberText(board::ScoreBoard.points);
  if (points.size() < g_shown_points_width) points.resize(g_shown_points_width, ' ');
  g_shown_points_width = points.size();
  WriteLine(10, "Points..", 2, points, 9);
  WriteLine(12, "Lines...", 14, platform::NumberText(board::ScoreBoard.lines) + " ", 11);
  WriteLine(14, "LEVEL...", 4, platform::NumberText(board::ScoreBoard.level) + " ", 8);
}

void ForgetShownPoints() {
  g_shown_points_width = 0;
}

}  // namespace hud
