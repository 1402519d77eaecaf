/*
 * Sets a text in columns, draws it once into a pixel buffer and shows that buffer in a window with
 * an event loop of its own. RunMessageBox drives it: LayOutBox picks the size, the window is made
 * to match, DrawBox paints the buffer, and Show copies it to the window at the start and again
 * when the window needs it. The layout's lines are views into the caller's text, which has to
 * outlive the box. Layout and drawing both take their margins from FrameFor, so a change there
 * moves both together.
 */
#include "player/sdl/message_box.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace zarn::player::sdl {

namespace {

// Tried from first to last, so the order is the preference; the last one is used when no size
// fits.
constexpr std::int32_t kLineHeights[] = {18, 17, 16, 15, 14, 13, 12};
constexpr std::int32_t kMostColumns = 3;

constexpr std::uint32_t kBackground = 0xFFF2F2F0;
constexpr std::uint32_t kInk = 0xFF1E1E1E;
constexpr std::uint32_t kButtonFace = 0xFFFFFFFF;
constexpr std::uint32_t kButtonEdge = 0xFF2563EB;
constexpr std::uint32_t kErrorMark = 0xFFC62828;
constexpr std::uint32_t kInformationMark = 0xFF1D4ED8;

// The parts of a box around its text, from its line height.
struct Frame {
  // In pixels; icon is the diameter of the mark's circle. A line height of 18 gives pad 18, icon
  // 36, gap 27 and a button of 90 by 28.
  std::int32_t pad, icon, gap, buttonWidth, buttonHeight;
};
Frame FrameFor(std::int32_t lineHeight) {
  return {lineHeight, lineHeight * 2, lineHeight * 3 / 2, lineHeight * 5, lineHeight * 8 / 5};
}

// The lines are views, not copies. A newline at the very end adds no line ("a\n" gives one), while
// an empty line in the middle is kept, since InColumns looks for those to split at.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The lines in `count` columns of about equal height, each split at an empty line near
// its ideal place where one is close enough.
std::vector<std::vector<std::string_view>> InColumns(const std::vector<std::string_view>& lines, std::size_t count) {
  std::vector<std::vector<std::string_view>> columns;
  std::size_t start = 0;
  for (std::size_t c = 0; c < count && start < lines.size(); ++c) {
    std::size_t end = lines.size();
    if (c + 1 < count) {
      // An equal share, rounded up, of the lines still left: 10 lines in 3 columns aim for 4
      // first, and after a cut there for 3 and 3.
      const std::size_t ideal = start + (lines.size() - start + (count - c) - 1) / (count - c);
      end = std::min(ideal, lines.size());
      // A quarter of an average column, but at least 2: with 40 lines in 2 columns a cut may shift
      // by about 5.
      const std::size_t reach = std::max<std::size_t>(2, (lines.size() / count) / 4);
      for (std::size_t d = 0; d <= reach; ++d) {
        if (ideal + d < lines.size() && lines[ideal + d].empty()) {
          end = ideal + d + 1;
          break;
        }
        if (ideal >= d + 1 && ideal - d - 1 > start && lines[ideal - d - 1].empty()) {
          end = ideal - d;
          break;
        }
      }
    }
    // Empty lines at a cut are dropped on both sides: from the bottom here, and from the top of
    // the next column by moving start. Skipping them can use up the lines early, so fewer than
    // count columns may come back.
    std::vector<std::string_view> column(lines.begin() + static_cast<std::ptrdiff_t>(start),
                                         lines.begin() + static_cast<std::ptrdiff_t>(end));
    while (!column.empty() && column.back().empty()) column.pop_back();
    columns.push_back(std::move(column));
    start = end;
    while (start < lines.size() && lines[start].empty()) ++start;
  }
  return columns;
}

// Tests each point of the square around the centre against the radius and skips those outside the
// image.
void FillCircle(const ArgbImage& image, std::int32_t cx, std::int32_t cy, std::int32_t r, std::uint32_t colour) {
  for (std::int32_t y = -r; y <= r; ++y) {
    for (std::int32_t x = -r; x <= r; ++x) {
      const std::int32_t px = cx + x, py = cy + y;
      if (x * x + y * y > r * r || px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
      BlendPixel(image.pixels[static_cast<std::ptrdiff_t>(py) * image.pitch + px], colour, 255);
    }
  }
}

// Draws a line with its tabs at the stops.
void DrawLine(TextFace& face, const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view line,
              std::int32_t tabStop) {
  std::int32_t pen = x;
  while (true) {
    const std::size_t tab = line.find('\t');
    pen = face.Draw(image, pen, y, line.substr(0, tab), kInk);
    if (tab == std::string_view::npos) return;
    // Goes to the first stop strictly beyond the pen, so a tab takes up room even at a stop: with
    // stops every 64, 63 goes to 64 and 64 to 128. LineWidth uses the same rule; if they differed,
    // columns would be measured at another width than they are drawn.
    pen = x + ((pen - x) / tabStop + 1) * tabStop;
    line.remove_prefix(tab + 1);
  }
}

// Kept for as long as the box is open: the pixels for repainting, the button in window coordinates
// for testing clicks.
struct Drawn {
  std::vector<std::uint32_t> pixels;
  SDL_Rect button;
};

Drawn DrawBox(TextFace& face, const BoxLayout& layout, BoxIcon icon) {
  Drawn drawn;
  drawn.pixels.assign(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height), kBackground);
  const ArgbImage image{drawn.pixels.data(), layout.width, layout.width, layout.height};
  // Face and frame take the layout's own line height, so the drawing uses the measures the layout
  // was made with.
  face.SetLineHeight(layout.lineHeight);
  const Frame f = FrameFor(layout.lineHeight);
  const std::int32_t r = f.icon / 2;
  FillCircle(image, f.pad + r, f.pad + r, r, icon == BoxIcon::Error ? kErrorMark : kInformationMark);
  const std::string_view mark = icon == BoxIcon::Error ? "!" : "i";
  face.Draw(image, f.pad + r - face.Measure(mark) / 2, f.pad + r - layout.lineHeight / 2, mark, 0xFFFFFFFF);
  // The first column starts right of the icon, at 18 + 36 + 27 = 81 for a line height of 18.
  std::int32_t x = f.pad + f.icon + f.gap;
  for (std::size_t c = 0; c < layout.columns.size(); ++c) {
    std::int32_t y = f.pad;
    for (std::string_view line : layout.columns[c]) {
      DrawLine(face, image, x, y, line, layout.tabStop);
      y += layout.lineHeight;
    }
    x += layout.columnWidths[c] + f.gap;
  }
  // Placed from the box's bottom right corner and painted after the text, so it stays within the
  // box even where LayOutBox had to cut the size down.
  drawn.button = {layout.width - f.pad - f.buttonWidth, layout.height - f.pad - f.buttonHeight, f.buttonWidth,
                  f.buttonHeight};
  const SDL_Rect& b = drawn.button;
  // The edge is a larger rectangle under the face, of which 2 pixels show on each side.
  FillBlended(image, b.x - 2, b.y - 2, b.w + 4, b.h + 4, kButtonEdge);
  FillBlended(image, b.x, b.y, b.w, b.h, kButtonFace);
  face.Draw(image, b.x + (b.w - face.Measure("OK")) / 2, b.y + (b.h - layout.lineHeight) / 2, "OK", kInk);
  return drawn;
}

void Show(SDL_Window* window, Drawn& drawn, const BoxLayout& layout) {
  // Fetched at each call, because SDL's window surface becomes invalid when the window changes
  // size.
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  // The surface borrows the pixels without copying them, so freeing it leaves them for the next
  // call.
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(drawn.pixels.data(), layout.width, layout.height, 32,
                                                            layout.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (screen != nullptr && picture != nullptr) {
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(picture, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(window);
  }
  if (picture != nullptr) SDL_FreeSurface(picture);
}

}  // namespace

// Has to follow DrawLine's way with tabs. With stops every 64, a 20 pixel word and a tab reach 64,
// and the rest of the line is added to that.
std::int32_t LineWidth(TextFace& face, std::string_view line, std::int32_t tabStop) {
  std::int32_t width = 0;
  while (true) {
    const std::size_t tab = line.find('\t');
    width += face.Measure(line.substr(0, tab));
    if (tab == std::string_view::npos) return width;
    width = (width / tabStop + 1) * tabStop;
    line.remove_prefix(tab + 1);
  }
}

// Takes the first fit, going through the column counts at one line height before trying the next
// smaller one.
BoxLayout LayOutBox(TextFace& face, std::string_view text, std::int32_t mostWidth, std::int32_t mostHeight) {
  const std::vector<std::string_view> lines = SplitLines(text);
  BoxLayout best;
  for (const std::int32_t lineHeight : kLineHeights) {
    face.SetLineHeight(lineHeight);
    const Frame f = FrameFor(lineHeight);
    // Tab stops every eight digits' width, as a terminal sets them.
    const std::int32_t tabStop = std::max(1, face.Measure("00000000"));
    for (std::int32_t count = 1; count <= kMostColumns; ++count) {
      BoxLayout layout;
      layout.lineHeight = lineHeight;
      layout.tabStop = tabStop;
      layout.columns = InColumns(lines, static_cast<std::size_t>(count));
      std::int32_t width = 0, rows = 0;
      for (const auto& column : layout.columns) {
        std::int32_t columnWidth = 0;
        for (std::string_view line : column) columnWidth = std::max(columnWidth, LineWidth(face, line, tabStop));
        layout.columnWidths.push_back(columnWidth);
        width += columnWidth;
        rows = std::max(rows, static_cast<std::int32_t>(column.size()));
      }
      // One gap for each column: the first parts it from the icon, the others part the columns, as
      // DrawBox steps.
      const std::int32_t gaps = static_cast<std::int32_t>(layout.columns.size()) * f.gap;
      // At least three buttons wide, 270 pixels at a line height of 18, so that a short text still
      // makes a box of some breadth.
      layout.width = std::max(f.pad + f.icon + gaps + width + f.pad, f.buttonWidth * 3);
      // The icon sets the height when the text is lower than it. Ten rows at 18 make 18 + 180 + 27
      // + 28 + 18 = 271.
      layout.height = f.pad + std::max(rows * lineHeight, f.icon) + f.gap + f.buttonHeight + f.pad;
      const bool fits = layout.width <= mostWidth && layout.height <= mostHeight;
      // Kept before the test is acted on, so that best holds the last layout tried when the loops
      // run out.
      best = std::move(layout);
      if (fits) return best;
      if (best.width > mostWidth) break;  // more columns only make it wider
    }
  }
  // Nothing fits: the smallest size, as many columns as it takes, held within the screen.
  best.width = std::min(best.width, mostWidth);
  best.height = std::min(best.height, mostHeight);
  return best;
}

// Needs SDL's video to be running. False comes back before anything is shown, so the caller can
// turn to another kind of box.
bool RunMessageBox(TextFace& face, const char* title, const char* text, BoxIcon icon, std::uint32_t timeoutMs) {
  if (!face.usable()) return false;
  // These bounds stand in when SDL cannot tell the screen's.
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  // Room for the window manager's frame around the box.
  const BoxLayout layout = LayOutBox(face, text, usable.w - 16, usable.h - 48);
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, layout.width,
                                        layout.height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
  if (window == nullptr) return false;
  Drawn drawn = DrawBox(face, layout, icon);
  Show(window, drawn, layout);
  SDL_RaiseWindow(window);
  const std::uint32_t id = SDL_GetWindowID(window);
  const std::uint32_t start = SDL_GetTicks();
  for (bool open = true; open;) {
    // The unsigned difference stays right when the tick counter wraps. With waits of 100 ms below,
    // the box closes about that much late at worst.
    if (timeoutMs != 0 && SDL_GetTicks() - start >= timeoutMs) break;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100) == 0) continue;
    // While the box is open this loop takes the events off the queue, so the player's window
    // handles none of them.
    switch (event.type) {
      case SDL_QUIT: open = false; break;
      case SDL_KEYDOWN:
        if (event.key.windowID == id &&
            (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER ||
             event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_SPACE)) {
          open = false;
        }
        break;
      case SDL_MOUSEBUTTONDOWN: {
        const SDL_Point at{event.button.x, event.button.y};
        // Both the window and the place must match: a click in another window can have the same
        // coordinates.
        if (event.button.windowID == id && SDL_PointInRect(&at, &drawn.button)) open = false;
        break;
      }
      case SDL_WINDOWEVENT:
        if (event.window.windowID != id) break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Show(window, drawn, layout);
        }
        break;
      default: break;
    }
  }
  SDL_DestroyWindow(window);
  return true;
}

}  // namespace zarn::player::sdl
