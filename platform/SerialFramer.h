#pragma once
// Turns bytes as a serial line hands them over into the buffers the link
// decodes, one packet each: a packet whose 8-byte header has arrived with all
// of its body is handed over at once; anything else waits for the line to be
// quiet for the read interval and is then handed over as it is. What waits is
// bounded: a line that never falls quiet (a device streaming bytes that are no
// packet) has its bytes handed over as soon as they could no longer become
// one, so the link fails to decode them and ends its wait.

#include <QTimer>
#include <cstddef>
#include <functional>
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

// The framer with its read interval, as every port hands on what it
// receives: whole packets at once, anything else once the line has been
// quiet for the interval. Lives on the port's thread.
class TFramedReader {
 public:
  explicit TFramedReader(std::function<void(const TByteArray&)> deliver);
  TFramedReader(const TFramedReader&) = delete;
  TFramedReader& operator=(const TFramedReader&) = delete;

  // Bytes as the line handed them over.
  void Feed(const TByteArray& bytes);
  // Forgets what waits, as a port does when it opens or closes.
  void Reset();
  // A network's round trip adds to the interval.
  void SetReadIntervalMs(int ms);
  int ReadIntervalMs() const { return FReadInterval.interval(); }
  bool HasPending() const { return FFramer.HasPending(); }

 private:
  TSerialFramer FFramer;
  QTimer FReadInterval;
  std::function<void(const TByteArray&)> FDeliver;
};
