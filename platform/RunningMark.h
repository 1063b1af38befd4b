#pragma once
// Tells others that one of our programs runs: on Windows a named mutex that
// lives as long as the mark (the uninstaller asks the user to close the
// programs while it exists, instead of leaving half an installation behind).
// Elsewhere nothing.

class TRunningMark {
 public:
  // The mutex's name; packaging/windows/VX8config.nsi asks for the same.
  static constexpr const wchar_t* kName = L"Global\\VX8config.Running";

  TRunningMark();
  ~TRunningMark();
  TRunningMark(const TRunningMark&) = delete;
  TRunningMark& operator=(const TRunningMark&) = delete;

 private:
  [[maybe_unused]] void* FHandle = nullptr;
};
