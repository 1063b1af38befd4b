// The main window's geometry and its tree of pages: shared by the form
// description (MainForm.cpp) and the window's behaviour (Main.cpp).
#pragma once

#include "app/Main.h"

namespace vx8_main_layout {

// The window's size at a first start (below the menu bar) and its panes.
inline constexpr int kClientWidth = 847;
inline constexpr int kClientHeight = 591;
// The smallest window, menu bar included: it fits an 800 x 600 screen with
// a window frame and a task bar. Pages that need more scroll.
inline constexpr int kMinimumWidth = 640;
inline constexpr int kMinimumHeight = 440;
inline constexpr int kToolbarHeight = 33;
inline constexpr int kTreeWidth = 192;
inline constexpr int kStatusHeight = 24;
inline constexpr int kCaptionWidth = 140;
// A page of fields stops growing here: on a wide screen a value's field need
// not span it.
inline constexpr int kWidestForm = 960;

// A tree item's key and the component name of the page it shows.
struct TTreeItem {
  const char* Key;
  const char* Page;
};

inline const TTreeItem kV1Items[] = {{"TextSMSReportingTvi", "TextSMSReportingTbs"},
                                     {"SettingsTvi", "SettingsTbs"},
                                     {"FirmwareTvi", "FirmwareTbs"},
                                     {"HistoryTvi", "HistoryTbs"}};
inline const TTreeItem kV2Items[] = {{"MainTvi", "settingsTb1"},
                                     {"TextSMSReportingTv1", "notificationsTbs"},
                                     {"SettingsTvi", "SettingsTbs"},
                                     {"FirmwareTvi", "FirmwareTbs"},
                                     {"HistoryTvi", "HistoryTbs"}};
inline const TTreeItem kAllPages[] = {{"TextSMSReportingTvi", "TextSMSReportingTbs"},
                                      {"SettingsTvi", "SettingsTbs"},
                                      {"MainTvi", "settingsTb1"},
                                      {"FirmwareTvi", "FirmwareTbs"},
                                      {"TextSMSReportingTv1", "notificationsTbs"},
                                      {"HistoryTvi", "HistoryTbs"}};

}  // namespace vx8_main_layout
