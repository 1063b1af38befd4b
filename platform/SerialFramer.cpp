/*
 * Cuts received bytes into whole packets from the front of a buffer. The rest is handed over as
 * one buffer when it grows past the pending bound, or when the reader's single-shot timer fires
 * after a quiet interval.
 */
#include "platform/SerialFramer.h"

std::vector<TByteArray> TSerialFramer::Feed(const TByteArray& bytes) {
  FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());
  std::vector<TByteArray> packets;
  std::size_t start = 0;
  while (IsPacketHeader(FBuffer, start)) {
    const std::size_t length = kPacketHeaderSize + AnnouncedBodyLength(FBuffer, start);
    // A packet that is not yet whole stops the loop, and its bytes wait.
    if (FBuffer.size() - start < length) break;
    packets.emplace_back(FBuffer.begin() + static_cast<long>(start),
                         FBuffer.begin() + static_cast<long>(start + length));
    start += length;
  }
  FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<long>(start));
  if (FBuffer.size() > kMaxPendingSize) packets.push_back(Flush());
  return packets;
}

TByteArray TSerialFramer::Flush() {
  TByteArray rest;
  rest.swap(FBuffer);
  return rest;
}

TFramedReader::TFramedReader(std::function<void(const TByteArray&)> deliver)
    : FDeliver(std::move(deliver)) {
  FReadInterval.setSingleShot(true);
  FReadInterval.setInterval(TSerialFramer::kReadIntervalMs);
  QObject::connect(&FReadInterval, &QTimer::timeout, &FReadInterval, [this] {
    if (FFramer.HasPending()) FDeliver(FFramer.Flush());
  });
}

void TFramedReader::Feed(const TByteArray& bytes) {
  if (bytes.empty()) return;
  for (const TByteArray& packet : FFramer.Feed(bytes)) FDeliver(packet);
  // The single-shot timer is restarted on each feed, so it fires only after a whole quiet
  // interval.
  if (FFramer.HasPending())
    FReadInterval.start();
  else
    FReadInterval.stop();
}

void TFramedReader::Reset() {
  FReadInterval.stop();
  // Flush's result is dropped: what waited is forgotten, never delivered.
  FFramer.Flush();
}

void TFramedReader::SetReadIntervalMs(int ms) {
  FReadInterval.setInterval(ms);
}
