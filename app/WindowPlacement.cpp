/*
 * Stores the main window's placement as five integers under one registry key, reads it back only
 * when all five are there with a positive size, and moves a saved inside rectangle onto the
 * screens present now. Load and Save share the name order in kNames with their values arrays.
 * FitOnScreens depends on neither.
 */
#include "app/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace {

// The index order is shared with both values arrays: 2 and 3 are width and height, 4 is the
// maximized flag.
const char* const kNames[] = {"Left", "Top", "Width", "Height", "Maximized"};

// An empty intersection is not valid and so counts as 0; the product is taken in 64 bits so a
// large width times height cannot overflow int.
std::int64_t Area(const QRect& r) {
  return r.isValid() ? std::int64_t{r.width()} * r.height() : 0;
}

}  // namespace

std::optional<TWindowPlacement> LoadWindowPlacement(TRegistryHive& hive) {
  TRegistry registry(hive);
  if (!registry.OpenKey(kWindowPlacementKey, false)) return std::nullopt;
  std::int32_t values[5];
  for (int i = 0; i < 5; ++i) {
    const std::optional<std::uint32_t> value = registry.ReadInteger(kNames[i]);
    if (!value) return std::nullopt;
    // The cast turns a stored two's complement back into a negative position, so 4294967288 reads
    // as -8.
    values[i] = static_cast<std::int32_t>(*value);
  }
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return TWindowPlacement{QRect(values[0], values[1], values[2], values[3]), values[4] != 0};
}

bool SaveWindowPlacement(const TWindowPlacement& placement, TRegistryHive& hive) {
  TRegistry registry(hive);
  if (!registry.OpenKey(kWindowPlacementKey, true)) return false;
  const QRect& r = placement.Normal;
  const int values[] = {r.x(), r.y(), r.width(), r.height(), placement.Maximized ? 1 : 0};
  for (int i = 0; i < 5; ++i)
    if (!registry.WriteInteger(kNames[i], static_cast<std::uint32_t>(values[i]))) return false;
  return true;
}

QRect FitOnScreens(const QRect& wanted, const QList<QRect>& screens, const QSize& minimum) {
  // Wanted (100,100,800,600) framed becomes (92,68,816,640): 8 added on the sides and bottom, 32
  // on top.
  const QRect framed = wanted.adjusted(-kFrameSide, -kFrameTop, kFrameSide, kFrameSide);
  if (screens.isEmpty()) return QRect(wanted.topLeft(), wanted.size().expandedTo(minimum));
  for (const QRect& screen : screens)
    if (screen.contains(framed) && wanted.width() >= minimum.width() &&
        wanted.height() >= minimum.height())
      return wanted;
  // Only a strictly larger overlap replaces the first screen, so ties and no overlap at all keep
  // the first.
  const QRect* best = &screens.front();
  for (const QRect& screen : screens)
    if (Area(screen.intersected(framed)) > Area(best->intersected(framed))) best = &screen;
  // The inside the screen leaves once the frame is around it.
  const QRect room = best->adjusted(kFrameSide, kFrameTop, -kFrameSide, -kFrameSide);
  const QSize size = wanted.size().boundedTo(room.size()).expandedTo(minimum);
  // Minimum is applied last and wins over room; the outer max puts the left edge at room's left
  // when the window is wider than room. Room 8..1911, width 800, left 1500 gives 1112.
  const int x = std::max(room.left(), std::min(wanted.left(), room.right() + 1 - size.width()));
  const int y = std::max(room.top(), std::min(wanted.top(), room.bottom() + 1 - size.height()));
  return QRect(QPoint(x, y), size);
}
