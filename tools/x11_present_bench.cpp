// Measures what pushing many small rectangles to an X11 window costs, by the way they are sent.
//
// Usage: x11_present_bench METHOD RECTS_FILE FPS SECONDS [SERVER_PID]
//
// It opens a 1280x960 window and an MIT-SHM image of its size, then FPS times a second pushes
// the rectangles of the next line of RECTS_FILE (a present log: "x,y,w,h x,y,w,h ..." per
// line, "full" for the whole window), cycling through the lines, by METHOD:
//   each     one XShmPutImage per rectangle, then XSync (what SDL's X11 framebuffer does)
//   clip     the rectangles as the GC's clip list, one XShmPutImage of their bounding box
//   gcs      the same, with a GC of its own for each distinct line, its clip list set once
//   pixmap   the same clip, one XCopyArea of the bounding box from a shared-memory pixmap
//   bbox     one XShmPutImage of the bounding box, unclipped (more pixels, one rectangle)
//   none     nothing but the XSync: the cost of a frame before any pixels
// With CLIP_ORDER=banded in the environment the clip list is passed as YX-banded (the file
// must then hold each frame's rectangles in that order). Every frame writes new pixels into the
// rectangles first, so nothing is cached. At the end it prints the CPU of its own process and,
// given SERVER_PID, of the X server, in % of one core.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 960;

double CpuSeconds(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) {
      stime = std::strtoull(field.c_str(), nullptr, 10);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::vector<std::vector<XRectangle>> ReadFrames(const char* path) {
  std::vector<std::vector<XRectangle>> frames;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<XRectangle> rects;
    if (line == "full") {
      rects.push_back({0, 0, kWidth, kHeight});
    } else {
      std::istringstream words(line);
      std::string word;
      while (words >> word) {
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(word.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) == 4 && w > 0 && h > 0) {
          rects.push_back({static_cast<short>(x), static_cast<short>(y),
                           static_cast<unsigned short>(w), static_cast<unsigned short>(h)});
        }
      }
    }
    if (!rects.empty()) frames.push_back(std::move(rects));
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: x11_present_bench each|clip|gcs|pixmap|bbox|none RECTS_FILE FPS SECONDS "
                 "[SERVER_PID]\n");
    return 2;
  }
  const std::string method = argv[1];
  const auto frames = ReadFrames(argv[2]);
  const double fps = std::atof(argv[3]);
  const double seconds = std::atof(argv[4]);
  const long server = argc > 5 ? std::atol(argv[5]) : 0;
  // CLIP_ORDER=banded: the file's rectangles are in YX-banded order (as X keeps a region), and
  // the server is told so, which spares it sorting and merging them.
  const char* order = std::getenv("CLIP_ORDER");
  const int ordering = order && std::strcmp(order, "banded") == 0 ? YXBanded : Unsorted;
  if ((method != "each" && method != "clip" && method != "gcs" && method != "pixmap" &&
       method != "bbox" && method != "none") ||
      frames.empty() || fps <= 0 || seconds <= 0) {
    std::fprintf(stderr, "x11_present_bench: bad method, empty rectangle file or bad figures\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "x11_present_bench: no display with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
  XMapWindow(display, window);
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                  &shm, kWidth, kHeight);
  shm.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  XShmAttach(display, &shm);
  XSync(display, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  Pixmap pixmap = 0;
  if (method == "pixmap") {
    pixmap = XShmCreatePixmap(display, window, shm.shmaddr, &shm, kWidth, kHeight,
                              static_cast<unsigned>(depth));
  }
  // For "gcs": the GC of each frame, shared by the frames of equal lines.
  std::vector<GC> frame_gcs;
  std::vector<GC> own_gcs;
  if (method == "gcs") {
    const auto same = [](const XRectangle& a, const XRectangle& b) {
      return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    for (size_t i = 0; i < frames.size(); ++i) {
      size_t first = 0;
      while (first < i && !std::equal(frames[first].begin(), frames[first].end(), frames[i].begin(),
                                      frames[i].end(), same))
        ++first;
      if (first < i) {
        frame_gcs.push_back(frame_gcs[first]);
        continue;
      }
      const GC g = XCreateGC(display, window, 0, nullptr);
      XSetClipRectangles(display, g, 0, 0, const_cast<XRectangle*>(frames[i].data()),
                         static_cast<int>(frames[i].size()), ordering);
      own_gcs.push_back(g);
      frame_gcs.push_back(g);
    }
  }
  XSync(display, False);

  const double cpu0 = CpuSeconds(getpid()), server0 = server ? CpuSeconds(server) : 0;
  const double start = Now();
  double next = start;
  size_t index = 0;
  uint64_t pushed = 0, rect_count = 0, count = 0;
  uint32_t colour = 0x102030;
  while (Now() - start < seconds) {
    const double now = Now();
    if (now < next) {
      usleep(static_cast<useconds_t>((next - now) * 1e6));
      continue;
    }
    next += 1.0 / fps;
    const auto& rects = frames[index];
    const GC frame_gc = frame_gcs.empty() ? gc : frame_gcs[index];
    index = (index + 1) % frames.size();
    colour = colour * 1103515245u + 12345u;
    int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
    for (const XRectangle& r : rects) {
      for (int y = r.y; y < r.y + r.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->data + y * image->bytes_per_line);
        std::fill(row + r.x, row + r.x + r.width, colour & 0xffffff);
      }
      x0 = std::min<int>(x0, r.x);
      y0 = std::min<int>(y0, r.y);
      x1 = std::max(x1, r.x + r.width);
      y1 = std::max(y1, r.y + r.height);
      pushed += static_cast<uint64_t>(r.width) * r.height;
    }
    rect_count += rects.size();
    ++count;
    if (method == "none") {
      // Only the round trip: what a frame costs before any pixels.
    } else if (method == "bbox") {
      XShmPutImage(display, window, gc, image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                   static_cast<unsigned>(y1 - y0), False);
    } else if (method == "gcs") {
      XShmPutImage(display, window, frame_gc, image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                   static_cast<unsigned>(y1 - y0), False);
    } else if (method == "each") {
      for (const XRectangle& r : rects)
        XShmPutImage(display, window, gc, image, r.x, r.y, r.x, r.y, r.width, r.height, False);
    } else {
      XSetClipRectangles(display, gc, 0, 0, const_cast<XRectangle*>(rects.data()),
                         static_cast<int>(rects.size()), ordering);
      if (method == "clip") {
        XShmPutImage(display, window, gc, image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                     static_cast<unsigned>(y1 - y0), False);
      } else {
        XCopyArea(display, pixmap, window, gc, x0, y0, static_cast<unsigned>(x1 - x0),
                  static_cast<unsigned>(y1 - y0), x0, y0);
      }
    }
    XSync(display, False);
  }
  const double elapsed = Now() - start;
  const double own = (CpuSeconds(getpid()) - cpu0) / elapsed * 100;
  const double xs = server ? (CpuSeconds(server) - server0) / elapsed * 100 : 0;
  std::printf(
      "%s: %llu frames (%zu GCs), %.0f rectangles/frame, %.0f pixels/frame; program %.2f %%, "
      "X server %.2f %%, total %.2f %%\n",
      method.c_str(), static_cast<unsigned long long>(count), own_gcs.size(),
      static_cast<double>(rect_count) / static_cast<double>(std::max<uint64_t>(count, 1)),
      static_cast<double>(pushed) / static_cast<double>(std::max<uint64_t>(count, 1)), own, xs,
      own + xs);
  if (pixmap) XFreePixmap(display, pixmap);
  for (const GC g : own_gcs) XFreeGC(display, g);
  XShmDetach(display, &shm);
  image->data = nullptr;  // the shared segment is not Xlib's to free
  XDestroyImage(image);
  shmdt(shm.shmaddr);
  XCloseDisplay(display);
  return 0;
}
