#pragma once
// What the link needs of whoever owns its session: the byte trace with its
// timing lines, and the device breaking off. Nothing the owner shows the user
// comes from the link; the session's results say what happened.

#include <string>

#include "codec/ByteArray.h"

class TLinkOwner {
 public:
  virtual ~TLinkOwner() = default;
  // "Sent" with the bytes about to be written, "Received" with each buffer.
  virtual void LogBytes(const std::string& title, const TByteArray& bytes) = 0;
  // The trace's timing lines, added only while it is shown.
  virtual bool DebugMemoVisible() const = 0;
  virtual void DebugMemoAdd(const std::string& line) = 0;
  // The device sent "ABORT": close the connection and tell the user.
  virtual void DeviceAborted() = 0;
};
