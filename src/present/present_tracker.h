// What changed on the screen since the last present: one tracker for every presenter.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "present/row_join.h"
#include "present/shared.h"

namespace platform {

// Keeps the colour of every pixel a presenter has shown and finds, among the pixels the screen
// says may have changed (its changed and recoloured rectangles), those whose colour really
// differs: a colour register change shows only the pixels of that colour, a redraw with the
// same picture shows nothing. The changed pixels come back as rectangles that cover at most
// about 5/2 of their number (plus a little per rectangle), however many there are.
class PresentTracker {
 public:
  // Everything shown is forgotten: the next Collect finds the whole picture changed.
  void Invalidate() {
    invalid_ = true;
    ForgetPicture(false);
  }

  // True when presenting `screen` at `now_ns` would change what is shown: a drawing, a mode
  // switch, another palette, or a blink of the text screen.
  bool NeedsPresent(const Screen& screen, uint64_t now_ns) const;
  // When the blinking text next changes phase, or UINT64_MAX when nothing on screen blinks.
  uint64_t NextBlinkNs(const Screen& screen, uint64_t now_ns) const;
  // The palette differs from the one last presented.
  bool PaletteChanged(const Screen& screen) const;

  // The rectangles of `screen`'s graphics picture that may have changed (all of it when
  // `full` or when the screen says so).
  static void Candidates(const Screen& screen, bool full, std::vector<Rect>& out);

  // Compares the pixels of `candidates` in a width x height indexed picture (`colours`: the
  // colour of each index, in any one format) with what was shown, takes them as shown, and
  // puts the changed ones as rectangles into `out`.
  void CollectIndexed(const uint8_t* pixels, int width, int height, const uint32_t* colours,
                      const std::vector<Rect>& candidates, std::vector<Rect>& out);
  // The same for a picture of 32-bit colours.
  void CollectColours(const uint32_t* pixels, int width, int height,
                      const std::vector<Rect>& candidates, std::vector<Rect>& out);

  // For a picture whose pixels are those of the Collect before (nothing drawn since), of which
  // only the colours of `indices` changed: the same as CollectIndexed with candidates that hold
  // every pixel of those indices, without comparing. Where each index lies is found once per
  // picture, and the rectangles of a set of indices seen before on it come again from then.
  void CollectRecoloured(const uint8_t* pixels, int width, int height, const uint32_t* colours,
                         const std::array<bool, 256>& indices, std::vector<Rect>& out);
  // For a window server that copies the rectangles row by row (X11): many runs are joined for
  // the fewest row pieces within 29/10 of the changed pixels (a RowJoiner) instead of into
  // few rectangles. Off at first.
  void JoinForRowPieces(bool on) {
    if (on == join_row_pieces_) return;
    join_row_pieces_ = on;
    kept_.clear();
    kept_next_ = 0;
  }

  // A number for the rectangles the last Collect gave, the same whenever the same rectangles
  // come again for the same picture; 0 when they were found afresh by comparing.
  uint64_t LastListId() const { return list_id_; }

  // After a present of `screen` at `now_ns`.
  void Presented(const Screen& screen, uint64_t now_ns);

  // Pixels found changed by the last Collect, and pixels its rectangles cover.
  uint64_t ChangedPixels() const { return changed_; }
  uint64_t CoveredPixels() const { return covered_; }

  // A run of changed pixels in row y, and how many of them changed.
  using Span = RowRun;
  // The pixels of index `i` in the picture of the last CollectRecoloured, as rectangles (runs
  // with the same columns in rows one below the other joined).
  const std::vector<Rect>& RectsOf(uint8_t i) const { return index_rects_[i]; }
  // A number for the picture RectsOf describes, another whenever it is found anew.
  uint64_t RunsId() const { return runs_id_; }

 private:
  bool Prepare(int width, int height);
  // The body of CollectIndexed and CollectColours; `colour(i)` is the colour of pixel i.
  template <typename ColourAt>
  void CollectBy(int width, int height, const std::vector<Rect>& candidates, std::vector<Rect>& out,
                 ColourAt colour);
  // Joins the runs of `spans_` into rectangles: JoinNear, or a RowJoiner for many runs when
  // joining for row pieces.
  void Merge(std::vector<Rect>& out);
  // Joins runs with their neighbours across small gaps and with rectangles of the row above,
  // while a rectangle covers at most about 5/2 of its changed pixels.
  void JoinNear(std::vector<Rect>& out);
  // The picture's pixels may have changed: where each index lies, and the rectangles kept for
  // it, no longer hold. What was shown of it is written out first, unless `shown_` is about to
  // be made anew.
  void ForgetPicture(bool settle = true);
  // Writes the colours of the recoloured indices, shown since, into `shown_`.
  void SettleShown();
  void FindIndexRuns(const uint8_t* pixels);

  bool invalid_ = true;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> shown_;
  std::vector<Span> spans_;
  std::vector<Span> sorted_;
  std::vector<uint32_t> row_start_;
  std::vector<uint32_t> row_fill_;
  struct OpenRect {
    Rect r;
    int64_t useful;
  };
  std::vector<OpenRect> open_;
  std::vector<uint32_t> above_, here_;
  RowJoiner joiner_;
  bool join_row_pieces_ = false;
  uint64_t changed_ = 0;
  uint64_t covered_ = 0;

  // Of the picture while only its colours change: the runs of each index, and the rectangles
  // found for each set of changed indices.
  bool index_runs_valid_ = false;
  uint64_t runs_id_ = 0;
  std::array<std::vector<Span>, 256> index_runs_;
  std::array<std::vector<Rect>, 256> index_rects_;
  std::array<uint64_t, 256> index_pixels_{};
  // While only colours change, `shown_` is not written on every present: the indices whose
  // colour was shown since (and that colour) are noted, and written out when the picture goes.
  std::array<bool, 256> unsettled_{};
  std::array<uint32_t, 256> unsettled_colour_{};
  bool any_unsettled_ = false;
  struct Kept {
    std::array<uint64_t, 4> indices;
    std::vector<Rect> rects;
    uint64_t covered, id;
  };
  std::vector<Kept> kept_;
  size_t kept_next_ = 0;  // the entry replaced next when all are in use
  uint64_t next_list_id_ = 1;
  uint64_t list_id_ = 0;

  bool presented_once_ = false;
  uint64_t version_seen_ = 0;
  Mode mode_seen_ = Mode::None;
  int phase_seen_ = 0;
  int palette_size_seen_ = -1;
  std::array<std::array<uint8_t, 3>, 256> palette_seen_{};
};

}  // namespace platform
