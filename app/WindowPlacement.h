#pragma once
// Where the main window was and how large, kept in the preferences so that it
// comes back there at the next start, on a screen that is still present.

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

#include "platform/Registry.h"

struct TWindowPlacement {
  QRect Normal;  // the window's inside when not maximized, in screen coordinates
  bool Maximized = false;
};

// Under "Software\VX8config\Window": "Left", "Top", "Width", "Height" (numbers;
// a position left of or above the first screen as a negative number in two's
// complement) and "Maximized" (0 or 1). Empty when any is missing or of the
// wrong type, or the size is not a size.
inline constexpr char kWindowPlacementKey[] = "Software\\VX8config\\Window";
std::optional<TWindowPlacement> LoadWindowPlacement(TRegistryHive& hive = CurrentUserHive());
bool SaveWindowPlacement(const TWindowPlacement& placement,
                         TRegistryHive& hive = CurrentUserHive());

// The room a window frame takes around the inside: the title bar above, a
// border on the other sides.
inline constexpr int kFrameTop = 32;
inline constexpr int kFrameSide = 8;

// Where a window of this inside goes among these screens (their areas free of
// task bars): where it is, when it lies whole on one of them with its frame;
// else on the screen it overlaps most (the first when none), made smaller
// when it must and moved in. Never smaller than minimum.
QRect FitOnScreens(const QRect& wanted, const QList<QRect>& screens, const QSize& minimum);
