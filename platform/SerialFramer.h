#pragma once
// Turns bytes as a serial line hands them over into the buffers the link
// decodes, one packet each: a packet whose 8-byte header has arrived with all
// of its body is handed over at once; anything else waits for the line to be
// quiet for the read interval and is then handed over as it is. What waits is
// bounded: a line that never falls quiet (a device streaming bytes that are no
// packet) has its bytes handed over as soon as they could no longer become
// one, so the link fails to decode them and ends its wait.

#include <cstddef>
#include <vector>

#include "codec/ByteArray.h"
#include "codec/Protocol.h"

class TSerialFramer {
 public:
  static constexpr int kReadIntervalMs = 200;
  // The most a header can announce: itself and a body of 0xFFFF bytes.
  static constexpr std::size_t kLargestPacketSize = kPacketHeaderSize + 0xFFFF;
  // More than this waiting cannot begin with a whole packet.
  static constexpr std::size_t kMaxPendingSize = kLargestPacketSize + 1024;

  // Takes received bytes; gives every whole packet now at the front, then,
  // when more than kMaxPendingSize would be left waiting, all of that as one
  // buffer.
  std::vector<TByteArray> Feed(const TByteArray& bytes);
  // The line has been quiet: everything still gathered, whatever it is.
  TByteArray Flush();
  bool HasPending() const { return !FBuffer.empty(); }
  std::size_t PendingSize() const { return FBuffer.size(); }

 private:
  TByteArray FBuffer;
};

