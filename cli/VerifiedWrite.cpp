#include "cli/VerifiedWrite.h"

namespace {

// One read-back, and once more after the line has fallen quiet when its
// answer was lost.
TExitStatus ReadBack(TCliSession& session, const std::string& code, TPacketArray& transfer) {
  const TExitStatus first = session.Read(code, false, transfer);
  if (first == ExitOk || first == ExitInterrupted || first == ExitWrongCode || !session.IsOpen())
    return first;
  session.SettleLine();
  return session.Read(code, false, transfer);
}

}  // namespace

TVerifiedWrite WriteAndVerify(TCliSession& session, const std::string& code,
                              const TPacketArray& groups, int generation,
                              const std::function<void()>& readingBack) {
  using TVerdict = TVerifiedWrite::TVerdict;
  TVerifiedWrite v;
  v.Write = session.Write(code, groups, v.Landed, v.Uncertain);
  const bool clean = v.Write == ExitOk;
  if (!clean) {
    v.WriteProblem = session.Problem();
    if (v.Landed.empty() && !v.Uncertain) return v;
    v.Verdict = TVerdict::NotReadBack;
    if (gInterrupted || !session.IsOpen()) return v;
    // A late answer to the broken-off group must not be taken for the
    // read-back's.
    session.SettleLine();
  }
  v.Verdict = TVerdict::NotReadBack;
  v.ReadBackTried = true;
  if (readingBack) readingBack();
  // A written access code is in force once the write is over; when the
  // write broke off it may or may not be.
  const std::string written = CodeAfterWrite(code, groups);
  TPacketArray transfer;
  v.ReadBack = ReadBack(session, written, transfer);
  if (v.ReadBack == ExitWrongCode && !clean && written != code)
    v.ReadBack = ReadBack(session, code, transfer);
  if (v.ReadBack != ExitOk) {
    v.ReadBackProblem = session.Problem();
    return v;
  }
  v.Device = std::make_unique<TDeviceSettings>(generation);
  v.Device->Store(transfer);
  v.ReadBackPackets = std::move(transfer);
  v.Differ = Differences(groups, *v.Device);
  v.Held = GroupsHeld(groups, *v.Device);
  v.Verdict = v.Differ.empty() ? TVerdict::Ok : TVerdict::Differs;
  return v;
}
