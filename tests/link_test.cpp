/*
 * Tests TDataCommunication against a fake port that answers each write from a script and a fake
 * event pump whose clock, Pump.Now, is what the waits are measured by. Each LinkTest has a
 * connected link with a 500 ms answer timeout, and its packet handler collects decoded packets in
 * Delivered. A test runs one command (status, settings read or write, or firmware upload). It then
 * checks the buffers in Port.Written, what reached the handler, the result key, the owner's log,
 * memo and abort count, and that the link ends Idle. Hooks on Pump.OnTurn inject cancels, port
 * errors, closed ports, nested commands and exceptions at a chosen turn of a wait.
 */
#include <gtest/gtest.h>

#include "codec/Q_Blowfish_simple.h"
#include "support/FakeLink.h"

namespace {

// Gets the six bytes the tests compare with the access code. It cuts off the first 8 bytes and the
// trailing zero byte that sending appends, decrypts the rest with PacketKey, and returns bytes 2
// through 7 of the plain body.
std::string CodeField(const TByteArray& written) {
  const TByteArray body =
      BlowfishDecryptBuffer(TByteArray(written.begin() + 8, written.end() - 1), PacketKey);
  return std::string(body.begin() + 2, body.begin() + 8);
}

// A firmware image of fixed packets.
class TFakeFirmware : public TFirmwareSource {
 public:
  // Packet i is 520 bytes, each set to i, so a written buffer shows which packet it is. The byte
  // value wraps past 255.
  explicit TFakeFirmware(int count) {
    for (int i = 0; i < count; ++i)
      FPackets.push_back(TByteArray(520, static_cast<std::uint8_t>(i)));
  }
  const std::string& Version() const override { return FVersion; }
  int Count() const override { return static_cast<int>(FPackets.size()); }
  // at() throws std::out_of_range past the stored packets; TShortFirmware uses this to make the
  // link fail to get a packet.
  TByteArray GetPacket(int index) const override {
    return FPackets.at(static_cast<std::size_t>(index));
  }

 private:
  // The version the upload start announces; FirmwareVersionAlreadyThere expects it as the only
  // item of the "FA" packet.
  std::string FVersion = "0206";
  std::vector<TByteArray> FPackets;
};

// Range stays {-1, -1} until SetRange is called, so a test can tell that no range was ever set;
// Positions keeps every position in call order.
class TFakeProgress : public TProgressIndicator {
 public:
  void SetRange(int minimum, int maximum) override { Range = {minimum, maximum}; }
  void SetPosition(int position) override { Positions.push_back(position); }
  std::pair<int, int> Range{-1, -1};
  std::vector<int> Positions;
};

class LinkTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so Port, Pump, Owner and Delivered exist before Link
  // takes their addresses and are destroyed after it. The short timeout keeps the tests that wait
  // one out brief. An abort from the owner disconnects the link.
  LinkTest()
      : Pump(Port),
        Link(
            &Port, [this](const TPacket& p) { Delivered.push_back(p); }, &Owner, &Pump) {
    Link.SetConnected(true);
    Link.SetAnswerTimeoutMs(500);
    Owner.OnAbort = [this] { Link.SetConnected(false); };
  }
  // Answers each write with the next scripted list of buffers.
  void Script(std::vector<std::vector<TByteArray>> answers) {
    ScriptAnswers(Port, std::move(answers));
  }
  // Unsigned subtraction stays right across a wrap: since = 0xFFFFFFF0 and Now = 0x10 give 0x20.
  std::uint32_t Elapsed(std::uint32_t since) { return Pump.Now - since; }

  TFakePort Port;
  TFakePump Pump;
  TFakeOwner Owner;
  std::vector<TPacket> Delivered;
  TDataCommunication Link;
};

}  // namespace

TEST_F(LinkTest, SendAppendsTheZeroByte) {
  // 16 bytes go out as 17: the buffer plus one zero byte. The log entry holds exactly the written
  // bytes.
  ASSERT_TRUE(Link.SendBytes(TByteArray(16, 0x41)));
  ASSERT_EQ(Port.Written.size(), 1u);
  EXPECT_EQ(Port.Written[0].size(), 17u);
  EXPECT_EQ(Port.Written[0].back(), 0x00);
  ASSERT_EQ(Owner.Logged.size(), 1u);
  EXPECT_EQ(Owner.Logged[0].first, "Sent");
  EXPECT_EQ(Owner.Logged[0].second, Port.Written[0]);

  Link.SetConnected(false);
  // Once disconnected, SendBytes returns false and writes nothing.
  EXPECT_FALSE(Link.SendBytes(TByteArray(16, 0x41)));
  EXPECT_EQ(Port.Written.size(), 1u);
}

TEST_F(LinkTest, DefaultTimeoutAndNotConnected) {
  TFakePort port;
  TFakePump pump(port);
  TFakeOwner owner;
  // Built without a packet handler and never connected, so the defaults show: a 15000 ms timeout
  // and Idle.
  TDataCommunication link(&port, nullptr, &owner, &pump);
  EXPECT_EQ(link.AnswerTimeoutMs(), 15000u);
  EXPECT_EQ(link.Status(), Idle);
  EXPECT_FALSE(link.IsConnected());

  // Not connected: nothing is sent and the read waits out 15 s across the
  // tick counter's wrap.
  const std::uint32_t start = pump.Now;
  EXPECT_FALSE(link.ReadSettings("375100", false));
  EXPECT_TRUE(port.Written.empty());
  // The cast keeps the difference modulo 2^32, so the bound holds across the wrap; the wait may
  // overrun by less than 100 ms.
  EXPECT_GE(static_cast<std::uint32_t>(pump.Now - start), 15000u);
  EXPECT_LT(static_cast<std::uint32_t>(pump.Now - start), 15100u);
  EXPECT_EQ(link.ResultKey(), "ErrorNoResponse");
  EXPECT_EQ(link.Status(), Idle);
  // Status and firmware check the connection first and touch nothing.
  TLinkTestPeer::SetResultKey(link, "before");
  // A sentinel key is planted; GetStatus and UploadFirmware must return false and leave it as it
  // is.
  EXPECT_FALSE(link.GetStatus());
  EXPECT_FALSE(link.UploadFirmware("375100", TFakeFirmware(1), nullptr));
  EXPECT_EQ(link.ResultKey(), "before");
}

TEST_F(LinkTest, StatusIsDeliveredAtOnce) {
  // One reply for the single write: an "F1" packet of count 1, number 1, which is all GetStatus
  // needs.
  Script({{Packet("F1", 1, 1, {{"000", "VX8"}, {"002", "Ver: 2.05"}})}});
  EXPECT_TRUE(Link.GetStatus());
  // Sent decodes a written buffer; GetStatus asks with "F0".
  EXPECT_EQ(Sent(Port.Written[0]).Command, "F0");
  ASSERT_EQ(Delivered.size(), 1u);
  EXPECT_EQ(Delivered[0].Data[1].Value, "Ver: 2.05");
  EXPECT_EQ(Link.ResultKey(), "");
  EXPECT_EQ(Link.Status(), Idle);
  EXPECT_EQ(Owner.Logged.back().first, "Received");
}

TEST_F(LinkTest, SplitReplyIsUndecodableAndKeepsTheKey) {
  const TByteArray reply = Packet("F1", 1, 1, {{"000", "VX8"}});
  // The reply arrives as two separate buffers, 10 bytes and the rest. They are not joined, so the
  // command fails without setting a key and nothing is delivered.
  Script({{TByteArray(reply.begin(), reply.begin() + 10),
           TByteArray(reply.begin() + 10, reply.end())}});
  TLinkTestPeer::SetResultKey(Link, "previous");
  EXPECT_FALSE(Link.GetStatus());
  EXPECT_EQ(Link.ResultKey(), "previous");
  EXPECT_TRUE(Delivered.empty());
  EXPECT_EQ(Link.Status(), Idle);
  // The second half, arriving later, finds no command waiting for it.
  Link.ReceiveBytes(TByteArray(reply.begin() + 10, reply.end()));
  EXPECT_EQ(Link.Status(), Idle);
}

TEST_F(LinkTest, RepliesWhileAnswerIsAwaited) {
  // SetStatus fakes a command waiting for a one-word reply. A data packet leaves that wait
  // unchanged and is not delivered; an empty buffer gives ReplyEmpty.
  TLinkTestPeer::SetStatus(Link, AwaitReply);
  Link.ReceiveBytes(Packet("OK"));
  EXPECT_EQ(Link.Status(), ReplyOk);
  TLinkTestPeer::SetStatus(Link, AwaitReply);
  Link.ReceiveBytes(Packet("F1", 1, 1, {{"010", "1"}}));
  EXPECT_EQ(Link.Status(), AwaitReply);
  EXPECT_TRUE(Delivered.empty());
  Link.ReceiveBytes({});
  EXPECT_EQ(Link.Status(), ReplyEmpty);

  // Matching is case-sensitive: lower-case "ok" is no reply word and leaves AwaitReply.
  const std::pair<const char*, LinkStatus> words[] = {{"WRONG", ReplyWrong},
                                                      {"CRCERROR", ReplyCrcError},
                                                      {"VERNROK", ReplyVersionOk},
                                                      {"READY", ReplyReady},
                                                      {"ok", AwaitReply}};
  for (const auto& [word, status] : words) {
    // Each word starts again from AwaitReply, since the previous one ended the wait.
    TLinkTestPeer::SetStatus(Link, AwaitReply);
    Link.ReceiveBytes(Packet(word));
    EXPECT_EQ(Link.Status(), status) << word;
  }
}

TEST_F(LinkTest, AnswersNobodyWaitsForChangeNothing) {
  // Late answers, repeated ones, an "OK" to the closing "FF": between
  // commands they reach the trace and nothing else.
  const TByteArray chunks[] = {Packet("OK"),
                               Packet("WRONG"),
                               Packet("CRCERROR"),
                               Packet("VERNROK"),
                               Packet("READY"),
                               Packet("ABORT"),
                               Packet("F1", 1, 1, {{"010", "1"}}),
                               {},
                               TByteArray{0x55, 0xAA, 0x13}};
  // Each chunk, decodable or not, gives one "Received" log entry and nothing else: no status
  // change, no abort, no delivery, no disconnect.
  for (const TByteArray& chunk : chunks) {
    Owner.Logged.clear();
    Link.ReceiveBytes(chunk);
    EXPECT_EQ(Link.Status(), Idle);
    ASSERT_EQ(Owner.Logged.size(), 1u);
    EXPECT_EQ(Owner.Logged[0].first, "Received");
  }
  EXPECT_EQ(Owner.Aborts, 0);
  EXPECT_TRUE(Delivered.empty());
  EXPECT_TRUE(Link.IsConnected());

  // After a command, too: the next one is not disturbed.
  Script({{Packet("OK")}, {Packet("OK")}});
  // After the write ends on its "OK", a repeat of that answer finds the link Idle and leaves it
  // so.
  ASSERT_TRUE(Link.WriteSettingsPacket("375100", {{"010", "0000"}}, 1, 4));
  Link.ReceiveBytes(Packet("OK"));  // the same answer once more
  EXPECT_EQ(Link.Status(), Idle);
}

TEST_F(LinkTest, FailingPacketHandlerCountsAsUndecodable) {
  // A throwing handler must not make ReceiveBytes throw; the status becomes ReplyUndecodable
  // instead.
  TLinkTestPeer::SetPacketHandler(Link,
                                  [](const TPacket&) { throw std::runtime_error("handler"); });
  TLinkTestPeer::SetStatus(Link, AwaitPacket);
  Link.ReceiveBytes(Packet("F1"));
  EXPECT_EQ(Link.Status(), ReplyUndecodable);
}

TEST_F(LinkTest, AbortEndsTheWait) {
  // An "ABORT" answer ends the wait within 100 ms instead of the 500 ms timeout. The owner is told
  // once and the key becomes "Idle".
  Script({{Packet("ABORT")}});
  const std::uint32_t start = Pump.Now;
  EXPECT_FALSE(Link.ReadSettings("375100", false));
  EXPECT_LT(Elapsed(start), 100u);
  EXPECT_EQ(Link.ResultKey(), "Idle");
  EXPECT_EQ(Owner.Aborts, 1);
  EXPECT_EQ(Link.Status(), Idle);
  // The window says "AbortReceived"; the read adds no second message.
  EXPECT_FALSE(Link.ReadIncomplete());
}

TEST_F(LinkTest, ALostPortEndsTheReadWithOneMessageOnly) {
  // Packet 1 of 2 arrives. Once the second write has gone out, the port reports closed, so the
  // read fails as a lost connection with a single message.
  Script({{Packet("F1", 2, 1)}, {}});
  Pump.OnTurn = [this] {
    if (Port.Written.size() == 2) Port.Opened = false;  // the adapter is pulled
  };
  EXPECT_FALSE(Link.ReadSettings("375100", false));
  EXPECT_EQ(Link.ResultKey(), "NoConnectionToObject");
  EXPECT_FALSE(Link.ReadIncomplete());
}

TEST_F(LinkTest, CancelEndsTheWaitAtOnce) {
  Pump.OnTurn = [this] {
    // No answers are scripted, so on turn 3 the upload is still waiting on its first write; the
    // cancel must end it within 10 ms.
    if (Pump.Turns == 3) Link.Cancel();
  };
  const std::uint32_t start = Pump.Now;
  EXPECT_FALSE(Link.UploadFirmware("375100", TFakeFirmware(1), nullptr));
  EXPECT_LT(Elapsed(start), 10u);
  EXPECT_EQ(Port.Written.size(), 1u);               // no further attempt
  EXPECT_EQ(Link.ResultKey(), "CommandCancelled");  // not "the device broke off"
  EXPECT_EQ(Link.Status(), Idle);

  // The next command is not cancelled.
  Pump.OnTurn = nullptr;
  Script({{Packet("F1")}});
  // The cancel does not carry over: the next command succeeds.
  EXPECT_TRUE(Link.GetStatus());
}

// The wait sleeps between events, so whatever ends it must wake it: an
// answer, the port failing, a cancel, the device breaking off.
TEST_F(LinkTest, WhatEndsAWaitWakesIt) {
  // Each case fires one event on turn 3 of a GetStatus wait and gives the expected return value
  // and key.
  const struct {
    const char* what;
    std::function<void()> happen;
    bool ok;
    const char* key;
  } cases[] = {
      {"an answer", [this] { emit Port.BufferReceived(Packet("F1")); }, true, ""},
      {"a port error", [this] { emit Port.ErrorOccurred("device removed"); }, false,
       "NoConnectionToObject"},
      {"a cancel", [this] { Link.Cancel(); }, false, "CommandCancelled"},
      {"an abort", [this] { emit Port.BufferReceived(Packet("ABORT")); }, false, "Idle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same connection kind is set before every case.
    TLinkTestPeer::SetConnectionKind(Link, 1);
    // Turns and Wakes are reset so each case is counted alone; exactly one wake is expected per
    // case.
    Pump.Turns = Pump.Wakes = 0;
    // c is captured by reference and used only during this case's GetStatus; the hook is cleared
    // right after, so it cannot fire later.
    Pump.OnTurn = [this, &c] {
      if (Pump.Turns == 3) c.happen();
    };
    EXPECT_EQ(Link.GetStatus(), c.ok);
    Pump.OnTurn = nullptr;
    EXPECT_EQ(Link.ResultKey(), c.key);
    EXPECT_EQ(Pump.Wakes, 1);
  }
}

TEST_F(LinkTest, AbortDuringFirmwareEndsTheRemainingAttempts) {
  Script({{Packet("ABORT")}});
  const std::uint32_t start = Pump.Now;
  // There are two firmware packets, but an "ABORT" to the start leaves one write only: no retry
  // and no packet sent.
  EXPECT_FALSE(Link.UploadFirmware("375100", TFakeFirmware(2), nullptr));
  EXPECT_EQ(Port.Written.size(), 1u);
  EXPECT_LT(Elapsed(start), 100u);
  EXPECT_EQ(Owner.Aborts, 1);
  EXPECT_EQ(Link.ResultKey(), "Idle");
}

TEST_F(LinkTest, ExchangeExpectingItsWaitStatusReturnsAtOnce) {
  const std::uint32_t start = Pump.Now;
  // The wait status given is also one that ends the wait, so Exchange writes once and returns with
  // no pump turn and no time passed.
  Link.Exchange(Packet("FF", 3, 3), {}, AwaitTransferPacket, {AwaitTransferPacket}, 1);
  EXPECT_EQ(Port.Written.size(), 1u);
  EXPECT_EQ(Pump.Turns, 0);
  EXPECT_EQ(Pump.Now, start);
  EXPECT_EQ(Link.Status(), AwaitTransferPacket);
}

TEST_F(LinkTest, ThreePacketTransfer) {
  // One answer per write: packets 1 and 2 as "F1", packet 3 as "F3", all of count 3. No answer is
  // scripted for the last "FF".
  Script({{Packet("F1", 3, 1, {{"010", "1"}})},
          {Packet("F1", 3, 2, {{"100", "2"}})},
          {Packet("F3", 3, 3, {{"600", "01-A"}})}});
  Owner.MemoVisible = true;
  // A four-character code is passed, yet the code field of the first write is expected to read
  // "375100".
  ASSERT_TRUE(Link.ReadSettings("3751", false));
  ASSERT_EQ(Port.Written.size(), 4u);
  // After the "F2" request, each packet n of 3 received is followed by an "FF" of count 3, number
  // n.
  const std::vector<std::tuple<std::string, int, int>> expected = {
      {"F2", 1, 1}, {"FF", 3, 1}, {"FF", 3, 2}, {"FF", 3, 3}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TPacket sent = Sent(Port.Written[i]);
    EXPECT_EQ(std::make_tuple(sent.Command, int(sent.PacketCount), int(sent.PacketNumber)),
              expected[i]);
  }
  EXPECT_EQ(CodeField(Port.Written[0]), "375100");
  // The "FF" packets carry six 0x07 bytes where the request carries the code.
  EXPECT_EQ(CodeField(Port.Written[1]), std::string(6, '\x07'));
  ASSERT_EQ(Delivered.size(), 3u);
  EXPECT_EQ(Delivered[0].Data[0].Code, "010");
  EXPECT_EQ(Delivered[1].Data[0].Code, "100");
  EXPECT_EQ(Delivered[2].Command, "F3");
  // With MemoVisible set, one timing line per packet goes to the memo; rfind(prefix, 0) == 0 tests
  // for a prefix.
  ASSERT_EQ(Owner.Memo.size(), 3u);
  EXPECT_EQ(Owner.Memo[0].rfind("1 packet read time: ", 0), 0u);
  EXPECT_EQ(Owner.Memo[2].rfind("3 packet read time: ", 0), 0u);
  EXPECT_EQ(Link.Status(), Idle);
  EXPECT_EQ(Link.ResultKey(), "");
}

TEST_F(LinkTest, OnePacketTransferAndRestore) {
  Script({{Packet("F1", 1, 1, {{"010", "1"}})}});
  // Passing true makes the request "F5"; with a single packet, no "FF" follows.
  ASSERT_TRUE(Link.ReadSettings("375100", true));
  ASSERT_EQ(Port.Written.size(), 1u);
  EXPECT_EQ(Sent(Port.Written[0]).Command, "F5");
  EXPECT_EQ(Delivered.size(), 1u);
  EXPECT_TRUE(Owner.Memo.empty());  // the memo is hidden
}

TEST_F(LinkTest, FailedTransfers) {
  struct Case {
    const char* what;
    std::vector<std::vector<TByteArray>> script;
    std::string key;
  };
  // A packet counts only if its command, count and number continue the transfer. An "F0" after an
  // "F1", count 4 after 3, and a first packet numbered 2 are all out of turn, and a count of 0 has
  // no valid first packet.
  const Case cases[] = {
      // A packet that is not the one awaited is dropped; the wait goes on,
      // and ends saying that the device answered out of turn.
      {"second packet numbered 3",
       {{Packet("F1", 3, 1)}, {Packet("F1", 3, 3)}},
       "ErrorPacketOutOfTurn"},
      {"first packet numbered 2", {{Packet("F1", 3, 2)}}, "ErrorPacketOutOfTurn"},
      {"second packet of another count",
       {{Packet("F1", 3, 1)}, {Packet("F1", 4, 2)}},
       "ErrorPacketOutOfTurn"},
      {"second packet of another command",
       {{Packet("F1", 2, 1)}, {Packet("F0", 2, 2)}},
       "ErrorPacketOutOfTurn"},
      {"packet 1 again where packet 2 belongs",
       {{Packet("F1", 3, 1), Packet("F1", 3, 1)}, {}},
       "ErrorPacketOutOfTurn"},
      // The status packet again where the first packet belongs.
      {"no setting in the transfer",
       {{Packet("F1", 1, 1, {{"000", "VX8"}, {"001", "VX8-1"}, {"002", "Ver: 2.05"}})}},
       "ErrorNoSettingsReceived"},
      {"only the lists",
       {{Packet("F3", 1, 1, {{"600", "Panel"}, {"800", "English"}})}},
       "ErrorNoSettingsReceived"},
      {"first packet of a transfer of none", {{Packet("F1", 0, 1)}}, "ErrorPacketOutOfTurn"},
      {"wrong access code", {{Packet("WRONG")}}, "ErrorWrongPassword"},
      {"OK instead of data", {{Packet("OK")}}, "ResponseOK"},
      {"no answer", {}, "ErrorNoResponse"},
      {"no answer to the second", {{Packet("F1", 2, 1)}}, "ErrorNoResponse"},
  };
  Owner.MemoVisible = true;
  for (const Case& c : cases) {
    // Port.Written is not cleared between cases; only the key, delivery, memo and status are
    // checked.
    Script(c.script);
    Delivered.clear();
    Owner.Memo.clear();
    EXPECT_FALSE(Link.ReadSettings("375100", false)) << c.what;
    EXPECT_TRUE(Delivered.empty()) << c.what;
    // Every case here expects ReadIncomplete true, while the abort, lost-port and partly-applied
    // cases expect it false.
    EXPECT_TRUE(Link.ReadIncomplete()) << c.what;
    EXPECT_EQ(Link.ResultKey(), c.key) << c.what;
    ASSERT_FALSE(Owner.Memo.empty());
    EXPECT_EQ(Owner.Memo.back().rfind("Total settings read time: ", 0), 0u) << c.what;
    EXPECT_EQ(Link.Status(), Idle);
  }
}

TEST_F(LinkTest, ATransferTakesOnlyItsOwnPackets) {
  // Packet 1 comes twice (a late repeat), a packet of another transfer and
  // the status packet come between: the transfer goes on regardless.
  Script({{Packet("F1", 3, 1, {{"010", "1"}})},
          {Packet("F1", 3, 1, {{"010", "1"}}), Packet("F1", 1, 1, {{"000", "VX8"}}),
           Packet("F1", 2, 2, {{"100", "other"}}), Packet("F1", 3, 2, {{"100", "2"}})},
          {Packet("F3", 3, 3, {{"600", "3"}})},
          {Packet("OK")}});
  ASSERT_TRUE(Link.ReadSettings("375100", false));
  ASSERT_EQ(Delivered.size(), 3u);
  // Value "2" shows that the packet kept was number 2 of 3, not the 2-of-2 packet holding "other".
  EXPECT_EQ(Delivered[1].Data.at(0).Value, "2");
  EXPECT_EQ(Port.Written.size(), 4u);  // "F2", "FF" 1 and 2, the closing "FF"
  EXPECT_EQ(Link.Status(), Idle);
  EXPECT_EQ(Link.ResultKey(), "");
  Port.DeliverOne();  // the "OK" to the closing "FF" comes after the read
  EXPECT_EQ(Link.Status(), Idle);
}

TEST_F(LinkTest, WriteSettingsPacket) {
  Script({{Packet("OK")}});
  Owner.MemoVisible = true;
  // Group 1 of 4 goes out as "F4" with count 4 and number 1, carrying the code and both items in
  // order.
  ASSERT_TRUE(Link.WriteSettingsPacket("375100", {{"010", "0000"}, {"013", "02"}}, 1, 4));
  const TPacket sent = Sent(Port.Written[0]);
  EXPECT_EQ(sent.Command, "F4");
  EXPECT_EQ(sent.PacketCount, 4);
  EXPECT_EQ(sent.PacketNumber, 1);
  ASSERT_EQ(sent.Data.size(), 2u);
  EXPECT_EQ(sent.Data[1].Value, "02");
  EXPECT_EQ(CodeField(Port.Written[0]), "375100");
  EXPECT_EQ(Owner.Memo.at(0).rfind("1 packet write time: ", 0), 0u);

  // A data packet is no answer to a write.
  Script({{Packet("F1", 1, 1, {{"010", "x"}})}});
  const std::uint32_t start = Pump.Now;
  // "F1" is no answer to "F4": the write waits out the whole timeout, fails with ErrorNoResponse
  // and delivers nothing.
  EXPECT_FALSE(Link.WriteSettingsPacket("375100", {{"100", "a"}}, 2, 4));
  EXPECT_GE(Elapsed(start), Link.AnswerTimeoutMs());
  EXPECT_EQ(Link.ResultKey(), "ErrorNoResponse");
  EXPECT_TRUE(Delivered.empty());
}

TEST_F(LinkTest, FirmwareVersionAlreadyThere) {
  // "VERNROK" to the start ends the upload after one write with VersionOK, and no progress is
  // reported.
  Script({{Packet("VERNROK")}});
  TFakeProgress progress;
  ASSERT_TRUE(Link.UploadFirmware("375100", TFakeFirmware(3), &progress));
  ASSERT_EQ(Port.Written.size(), 1u);
  const TPacket start = Sent(Port.Written[0]);
  EXPECT_EQ(start.Command, "FA");
  ASSERT_EQ(start.Data.size(), 1u);
  EXPECT_EQ(start.Data[0].Code + start.Data[0].Value, "0206");  // an item with an empty code
  EXPECT_EQ(Link.ResultKey(), "VersionOK");
  EXPECT_EQ(progress.Range, std::make_pair(-1, -1));
  EXPECT_TRUE(progress.Positions.empty());
}

TEST_F(LinkTest, FirmwareRetries) {
  const TByteArray garbage = {0x55, 0x01, 0x02};
  // The start is answered "READY". Packet 1 is sent three times, with two "CRCERROR" answers and
  // then "OK". The junk answer to packet 2 brings "FE" of count 2, number 2, answered "OK": six
  // writes in all.
  Script({{Packet("READY")},
          {Packet("CRCERROR")},
          {Packet("CRCERROR")},
          {Packet("OK")},  // packet 1: three sends
          {garbage},
          {Packet("OK")}});  // packet 2: then FE
  TFakeProgress progress;
  TFakeFirmware firmware(2);
  ASSERT_TRUE(Link.UploadFirmware("375100", firmware, &progress));
  ASSERT_EQ(Port.Written.size(), 6u);
  // Writes 1 to 3 are packet 0 of the image sent raw, plus only the zero byte.
  for (int i = 1; i <= 3; ++i) {
    TByteArray packet = firmware.GetPacket(0);
    packet.push_back(0);
    EXPECT_EQ(Port.Written[static_cast<std::size_t>(i)], packet);
  }
  const TPacket repeat = Sent(Port.Written[5]);
  EXPECT_EQ(repeat.Command, "FE");
  EXPECT_EQ(repeat.PacketCount, 2);
  EXPECT_EQ(repeat.PacketNumber, 2);
  // The range runs from 0 to the packet count. A position is reported at the start and after each
  // accepted packet: 0, 1, 2 for two packets.
  EXPECT_EQ(progress.Range, std::make_pair(0, 2));
  EXPECT_EQ(progress.Positions, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Link.ResultKey(), "");
}

TEST_F(LinkTest, FirmwareFailures) {
  // Three CRC errors on packet 2: the upload stops there.
  Script({{Packet("OK")},
          {Packet("OK")},
          {Packet("CRCERROR")},
          {Packet("CRCERROR")},
          {Packet("CRCERROR")}});
  TFakeProgress progress;
  // The start, packet 1 and three tries of packet 2 make five writes. The third "CRCERROR" gives
  // ErrorCRC, and position 2 is never reported.
  EXPECT_FALSE(Link.UploadFirmware("375100", TFakeFirmware(3), &progress));
  EXPECT_EQ(Port.Written.size(), 5u);
  EXPECT_EQ(Link.ResultKey(), "ErrorCRC");
  EXPECT_EQ(progress.Positions, (std::vector<int>{0, 1}));

  // An undecodable answer to the start is followed by "FE" 1, 1.
  Port.Written.clear();
  // Junk answers the start, so "FE" 1, 1 is sent next; "VERNROK" to it makes the upload succeed.
  Script({{TByteArray{1, 2, 3}}, {Packet("VERNROK")}});
  EXPECT_TRUE(Link.UploadFirmware("375100", TFakeFirmware(1), nullptr));
  ASSERT_EQ(Port.Written.size(), 2u);
  const TPacket repeat = Sent(Port.Written[1]);
  EXPECT_EQ(std::make_tuple(repeat.Command, int(repeat.PacketCount), int(repeat.PacketNumber)),
            std::make_tuple(std::string("FE"), 1, 1));
  EXPECT_EQ(Link.ResultKey(), "VersionOK");

  // "WRONG" to the start: the start is sent again, then the wait times out.
  Port.Written.clear();
  Script({{Packet("WRONG")}, {Packet("WRONG")}, {Packet("WRONG")}});
  // Three "WRONG" answers bring three writes and ErrorWrongPassword.
  EXPECT_FALSE(Link.UploadFirmware("375100", TFakeFirmware(1), nullptr));
  EXPECT_EQ(Port.Written.size(), 3u);
  EXPECT_EQ(Link.ResultKey(), "ErrorWrongPassword");

  // An undecodable chunk while idle does not make the first attempt a repeat.
  Port.Written.clear();
  // Junk received while Idle must not make the next upload begin with "FE".
  Link.ReceiveBytes({1, 2, 3});
  Script({{Packet("VERNROK")}});
  EXPECT_TRUE(Link.UploadFirmware("375100", TFakeFirmware(1), nullptr));
  EXPECT_EQ(Sent(Port.Written[0]).Command, "FA");
}

TEST_F(LinkTest, PortErrorEndsTheWaitAtOnce) {
  Pump.OnTurn = [this] {
    // No answers are scripted, so the read is still waiting when the port reports an error on turn
    // 3; it must end within 10 ms.
    if (Pump.Turns == 3) emit Port.ErrorOccurred("device removed");
  };
  const std::uint32_t start = Pump.Now;
  EXPECT_FALSE(Link.ReadSettings("375100", false));
  EXPECT_LT(Elapsed(start), 10u);
  EXPECT_EQ(Link.ResultKey(), "NoConnectionToObject");
  EXPECT_EQ(Link.Status(), Idle);

  // A port that closed under the link fails at once too.
  Pump.OnTurn = nullptr;
  Port.Opened = false;
  // The port is closed without any error signal; GetStatus must notice this and fail within the
  // same 10 ms.
  EXPECT_FALSE(Link.GetStatus());
  EXPECT_EQ(Link.ResultKey(), "NoConnectionToObject");
  EXPECT_LT(Elapsed(start), 10u);

  // Once the port works again, so does the next command.
  Port.Opened = true;
  Script({{Packet("F1")}});
  EXPECT_TRUE(Link.GetStatus());
}

TEST_F(LinkTest, SecondCommandDuringAWaitFailsWithoutSending) {
  bool nested = true;
  Pump.OnTurn = [&] {
    // A command started from inside another's wait must return false without writing, so only the
    // read's first write goes out.
    if (Pump.Turns == 2) nested = Link.GetStatus();
  };
  Script({{}, {}});
  EXPECT_FALSE(Link.ReadSettings("375100", false));
  EXPECT_FALSE(nested);
  EXPECT_EQ(Port.Written.size(), 1u);
  // Busy is false again once the outer read has ended.
  EXPECT_FALSE(Link.Busy());
}

TEST_F(LinkTest, FirmwareThatCannotGiveAPacketEndsTheUpload) {
  class TShortFirmware : public TFakeFirmware {
   public:
    TShortFirmware() : TFakeFirmware(1) {}
    int Count() const override { return 3; }  // says three, holds one
  } firmware;
  // "READY" and "OK" let the start and packet 1 through. Asking for packet 2 makes GetPacket
  // throw, which ends the upload after two writes.
  Script({{Packet("READY")}, {Packet("OK")}});
  EXPECT_FALSE(Link.UploadFirmware("375100", firmware, nullptr));
  EXPECT_EQ(Port.Written.size(), 2u);
  EXPECT_EQ(Link.ResultKey(), "InvalidFirmwarePacketNumber");
  EXPECT_EQ(Link.Status(), Idle);
  EXPECT_FALSE(Link.Busy());
}

// Failures that must never leave the link waiting or the user uninformed.
TEST_F(LinkTest, AnEscapingFailureLeavesTheLinkIdle) {
  // Something thrown while the wait pumps events leaves the command...
  Pump.OnTurn = [this] {
    // Thrown on turn 2 of the wait, the exception reaches the caller, yet the link must end Idle
    // and not busy.
    if (Pump.Turns == 2) throw std::runtime_error("an event handler failed");
  };
  EXPECT_THROW(Link.GetStatus(), std::runtime_error);
  EXPECT_EQ(Link.Status(), Idle);
  EXPECT_FALSE(Link.Busy());
  // ...and its late answer is not delivered outside any command.
  Pump.OnTurn = nullptr;
  Link.ReceiveBytes(Packet("F1", 1, 1, {{"000", "VX8"}}));
  EXPECT_TRUE(Delivered.empty());
}

TEST_F(LinkTest, AFailureWhileAFirmwarePacketWaitsIsNotABadPacketNumber) {
  Script({{Packet("READY")}, {}});
  Pump.OnTurn = [this] {
    // The hook throws while the wait after packet 1 runs; that key is kept for a failing
    // GetPacket, not for any exception.
    if (Port.Written.size() == 2) throw std::runtime_error("an event handler failed");
  };
  // The key is cleared first, so any key found afterwards comes from this upload.
  TLinkTestPeer::SetResultKey(Link, "");
  EXPECT_THROW(Link.UploadFirmware("375100", TFakeFirmware(2), nullptr), std::runtime_error);
  EXPECT_NE(Link.ResultKey(), "InvalidFirmwarePacketNumber");
  EXPECT_EQ(Link.Status(), Idle);
}

TEST_F(LinkTest, AGroupTooLargeToSendSaysSo) {
  Script({{Packet("OK")}});
  ASSERT_TRUE(Link.WriteSettingsPacket("375100", {{"010", "0000"}}, 1, 4));
  ASSERT_EQ(Link.ResultKey(), "");  // an earlier success leaves no key
  Port.Written.clear();
  // Beyond what the length field holds, and a single value of 62 KB that
  // the field would still hold: neither goes out.
  const TPacketDataArray groups[] = {
      TPacketDataArray(3000, TPacketData{"300", std::string(30, 'x')}),
      {{"100", std::string(62 * 1024, 'x')}},
      {{"100", std::string(TDataCommunication::kMaxSettingsBodyLength, 'x')}}};
  // Each group is rejected before anything is written. A value of exactly kMaxSettingsBodyLength
  // is already too large, while one of 2000 characters fits.
  for (const TPacketDataArray& huge : groups) {
    EXPECT_FALSE(TDataCommunication::FitsInOnePacket(huge));
    EXPECT_FALSE(Link.WriteSettingsPacket("375100", huge, 3, 4));
    EXPECT_EQ(Link.ResultKey(), "ErrorSettingsTooLarge");
    EXPECT_TRUE(Port.Written.empty());
    EXPECT_EQ(Link.Status(), Idle);
  }
  EXPECT_TRUE(TDataCommunication::FitsInOnePacket({{"100", std::string(2000, 'x')}}));
}

TEST_F(LinkTest, AHandlerFailingPartWayThroughATransferSaysWhatHappened) {
  // Packet 1 is applied and packet 2 makes the handler throw, so the read fails with
  // ErrorSettingsPartlyApplied.
  Script({{Packet("F1", 2, 1, {{"010", "1"}})}, {Packet("F1", 2, 2, {{"100", "2"}})}});
  TLinkTestPeer::SetPacketHandler(Link, [this](const TPacket& p) {
    if (p.PacketNumber == 2) throw std::runtime_error("handler");
    Delivered.push_back(p);
  });
  EXPECT_FALSE(Link.ReadSettings("375100", false));
  EXPECT_EQ(Delivered.size(), 1u);  // packet 1 is in the window
  EXPECT_EQ(Link.ResultKey(), "ErrorSettingsPartlyApplied");
  EXPECT_FALSE(Link.ReadIncomplete());  // not "nothing was changed"
  EXPECT_EQ(Link.Status(), Idle);
}

TEST(LinkPortEvents, TheWindowKeepsHearingThePortAroundTheLink) {
  TFakePort port;
  TFakePump pump(port);
  TFakeOwner owner;
  int heard = 0;
  // An outside listener on the port's error signal, connected before the link exists.
  QObject::connect(&port, &TSerialPort::ErrorOccurred, [&] { ++heard; });
  {
    // The link lives in an inner scope, so its destructor runs before the later emits.
    TDataCommunication link(&port, nullptr, &owner, &pump);
    emit port.ErrorOccurred("unplugged while idle");
    EXPECT_EQ(heard, 1);
  }
  // The link's destruction takes only its own connections away.
  emit port.ErrorOccurred("unplugged again");
  emit port.BufferReceived(Packet("OK"));
  EXPECT_EQ(heard, 2);
}
