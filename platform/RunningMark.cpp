#include "platform/RunningMark.h"

#ifdef _WIN32
#include <windows.h>

// Every running program holds a handle; the mutex goes with the last one.
TRunningMark::TRunningMark() : FHandle(CreateMutexW(nullptr, FALSE, kName)) {}

TRunningMark::~TRunningMark() {
  if (FHandle) CloseHandle(FHandle);
}

#else

TRunningMark::TRunningMark() = default;
TRunningMark::~TRunningMark() = default;

#endif
