// The main window's fixed geometry and its tree of pages: shared by the form
// description (MainForm.cpp) and the window's behaviour (Main.cpp).
#pragma once

#include "app/Main.h"

namespace vx8_main_layout {

// The window's fixed size and panes.
inline constexpr int kClientWidth = 847;
inline constexpr int kClientHeight = 591;
inline constexpr int kToolbarHeight = 33;
inline constexpr int kTreeWidth = 192;
inline constexpr int kPagesWidth = 655;
inline constexpr int kStatusHeight = 24;
inline constexpr int kCaptionWidth = 140;

struct TTreeItem {
  const char* Key;
  TTabSheet* TMainFormFrm::*Page;
};

inline const TTreeItem kV1Items[] = {{"TextSMSReportingTvi", &TMainFormFrm::TextSMSReportingTbs},
                                     {"SettingsTvi", &TMainFormFrm::SettingsTbs},
                                     {"FirmwareTvi", &TMainFormFrm::FirmwareTbs},
                                     {"HistoryTvi", &TMainFormFrm::HistoryTbs}};
inline const TTreeItem kV2Items[] = {{"MainTvi", &TMainFormFrm::settingsTb1},
                                     {"TextSMSReportingTv1", &TMainFormFrm::notificationsTbs},
                                     {"SettingsTvi", &TMainFormFrm::SettingsTbs},
                                     {"FirmwareTvi", &TMainFormFrm::FirmwareTbs},
                                     {"HistoryTvi", &TMainFormFrm::HistoryTbs}};
inline const TTreeItem kAllPages[] = {{"TextSMSReportingTvi", &TMainFormFrm::TextSMSReportingTbs},
                                      {"SettingsTvi", &TMainFormFrm::SettingsTbs},
                                      {"MainTvi", &TMainFormFrm::settingsTb1},
                                      {"FirmwareTvi", &TMainFormFrm::FirmwareTbs},
                                      {"TextSMSReportingTv1", &TMainFormFrm::notificationsTbs},
                                      {"HistoryTvi", &TMainFormFrm::HistoryTbs}};

}  // namespace vx8_main_layout
