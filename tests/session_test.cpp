/*
 * Tests the device session and the vx8cli session against a fake port and a fake event pump, with
 * no real device or line. SessionTest builds a TFakePort, a TFakePump that keeps a simulated clock
 * in Now, and a TFakeOwner, then gives all three to a TDeviceSession. Packets the session hands on
 * are kept in Handled, and its Finished events are kept in Events. Tests script the device's
 * answers and then check what was written to the port, the result structures, the result key and
 * the last event. The CliSession tests do the same for TCliSession, and one of them runs on the
 * real Qt event loop.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "cli/CliSession.h"
#include "link/DeviceSession.h"
#include "model/ParameterMaps.h"
#include "support/FakeLink.h"

namespace {

// A firmware source of Count packets, each 520 bytes filled with its own index (packet 2 is 520
// bytes of 0x02). Version is the file's four-digit text, such as "0206", which the tests set
// against the device's "Ver: x.yy" text.
class TFakeFirmware : public TFirmwareSource {
 public:
  explicit TFakeFirmware(int count, std::string version = "0206")
      : FVersion(std::move(version)), FCount(count) {}
  const std::string& Version() const override { return FVersion; }
  int Count() const override { return FCount; }
  TByteArray GetPacket(int index) const override {
    return TByteArray(520, static_cast<std::uint8_t>(index));
  }

 private:
  std::string FVersion;
  int FCount;
};

// Members are built in declaration order, so Port, Pump, Owner, Handled and Events all exist
// before Session, which is declared last and takes references to them. Moving Session up would
// hand it members that are not built yet.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest()
      : Pump(Port),
        Session(
            Port, Pump, [this](const TPacket& p) { Handled.push_back(p); }, &Owner) {
    // A short answer time-out means a silent device ends an operation after 500 simulated ms, not
    // after a long wait.
    Session.SetAnswerTimeoutMs(500);
    // Each operation ends with one Finished event, and the tests read Operation, Ok, ResultKey,
    // Detail and the versions from the last one.
    Session.Finished = [this](const TSessionEvent& e) { Events.push_back(e); };
    // An abort that reaches the fake owner ends the session's connection through ConnectionLost.
    Owner.OnAbort = [this] { Session.ConnectionLost(); };
  }
  // As the tests use it, each inner list is the device's answer to one written packet, in order.
  // An empty inner list means no answer to that packet, and Script({}) leaves every request
  // unanswered.
  void Script(std::vector<std::vector<TByteArray>> answers) {
    ScriptAnswers(Port, std::move(answers));
  }

  TFakePort Port;
  TFakePump Pump;
  TFakeOwner Owner;
  std::vector<TPacket> Handled;
  std::vector<TSessionEvent> Events;
  TDeviceSession Session;
};

}  // namespace

// Only a "Ver: " with exactly one space, followed by a single-digit major of 1 or 2, gives a
// generation. "Ver:2.05", lower case, "3.00" and "10.1" all give 0, and when the text holds two
// versions the first one decides ("Ver: 1.2 Ver: 2.1" gives 1).
TEST(SessionGeneration, FromEachFormOfVersionText) {
  const std::pair<const char*, int> cases[] = {
      {"Ver: 1.07", 1},        {"VX8 Ver: 2.05 build 3", 2},
      {"Ver: 2.", 2},          {"Ver: 3.00", 0},
      {"Ver:2.05", 0},         {"ver: 2.05", 0},
      {"Ver: 10.1", 0},        {"", 0},
      {"Ver: 1.2 Ver: 2.1", 1}};
  for (const auto& [text, generation] : cases) EXPECT_EQ(GenerationOf(text), generation) << text;
}

TEST_F(SessionTest, WritesTheGroupsOfASettingsFileInItsOrder) {
  // A settings file and a write send the same groups in the same order.
  TDataNodeHandler registry;
  // The codes are created out of order, so the written order below (0, 1, 3, 4) can only come from
  // GatherGroups grouping them by their first digit.
  for (const char* code : {"400", "100", "300", "010"})
    TDataNode::CreatePlain(&registry, "", code, "x", false);
  std::vector<TPacketDataArray> groups;
  for (const TPacket& group : GatherGroups(registry)) groups.push_back(group.Data);
  ASSERT_TRUE(Session.Connect());
  Script({{Packet("OK")}, {Packet("OK")}, {Packet("OK")}, {Packet("OK")}});
  TWriteResult result;
  ASSERT_TRUE(Session.Write("375100", groups, result));
  // Landed holds the first digit of each group the device acknowledged, in the order they were
  // sent.
  EXPECT_EQ(std::string(result.Landed.begin(), result.Landed.end()), "0134");
  ASSERT_EQ(Port.Written.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const TPacket sent = Sent(Port.Written[i]);
    // With no empty group, the packet numbers run 1 to 4. Compare the write below, where an empty
    // group's number is skipped.
    EXPECT_EQ(sent.PacketNumber, i + 1);
    EXPECT_EQ(sent.PacketCount, 4);
    EXPECT_EQ(sent.Data.at(0).Code[0], "0134"[i]);
  }
}

TEST_F(SessionTest, ConnectAndDisconnectStates) {
  struct {
    const char* name;
    bool openable, denied;
    bool connected;
    const char* key;
  } cases[] = {{"opens", true, false, true, ""},
               {"cannot open", false, false, false, "ErrorOpenComport"},
               {"not allowed", true, true, false, "ErrorPortPermission"}};
  for (const auto& c : cases) {
    // Each case starts from a closed port, so Connect has to open it itself, and Openable and
    // Denied decide the outcome.
    Port.Opened = false;
    Port.Openable = c.openable;
    Port.Denied = c.denied;
    Events.clear();
    EXPECT_EQ(Session.Connect(), c.connected) << c.name;
    EXPECT_EQ(Session.Connected(), c.connected) << c.name;
    EXPECT_EQ(Port.IsOpen(), c.connected) << c.name;
    EXPECT_EQ(Session.ResultKey(), c.key) << c.name;
    ASSERT_EQ(Events.size(), 1u) << c.name;
    EXPECT_EQ(Events[0].Operation, "connect");
    EXPECT_EQ(Events[0].Ok, c.connected);
    EXPECT_EQ(Events[0].ResultKey, c.key);
    Session.Disconnect();
    EXPECT_FALSE(Session.Connected());
    EXPECT_FALSE(Port.IsOpen());
    EXPECT_EQ(Events.back().Operation, "disconnect");
  }
  // An open port is taken as it is; a lost one leaves the port alone.
  Port.Opened = true;
  Port.Openable = false;
  Port.Denied = false;
  EXPECT_TRUE(Session.Connect());
  Session.ConnectionLost();
  EXPECT_FALSE(Session.Connected());
  EXPECT_TRUE(Port.IsOpen());
}

TEST_F(SessionTest, StatusGivesTheIdentityAndTheGeneration) {
  ASSERT_TRUE(Session.Connect());
  // Two status answers are scripted. The third Status below finds none and times out.
  Script({{Packet("F1", 1, 1, {{"000", "VX8"}, {"001", "123456"}, {"002", "Ver: 2.05"}})},
          {Packet("F1", 1, 1, {{"002", "Ver: 1.07"}})}});
  TDeviceIdentity identity;
  ASSERT_TRUE(Session.Status(identity));
  EXPECT_EQ(identity.Device, "VX8");
  EXPECT_EQ(identity.Serial, "123456");
  EXPECT_EQ(identity.Version, "Ver: 2.05");
  EXPECT_EQ(identity.Generation, 2);
  EXPECT_EQ(Handled.size(), 1u);  // the caller sees the packet too
  EXPECT_EQ(Events.back().Operation, "status");
  EXPECT_EQ(Events.back().Identity.Serial, "123456");

  ASSERT_TRUE(Session.Status(identity));
  EXPECT_EQ(identity.Generation, 1);
  // The second answer has no 001 field, so Serial comes back empty: a successful status replaces
  // the identity instead of merging into it.
  EXPECT_EQ(identity.Serial, "");
  // A failed status keeps the identity known before.
  ASSERT_FALSE(Session.Status(identity));
  EXPECT_EQ(identity.Generation, 1);
  EXPECT_EQ(Session.ResultKey(), "ErrorNoResponse");
  EXPECT_FALSE(Events.back().Ok);
}

TEST_F(SessionTest, WriteSendsTheFourGroupsAsOneCommand) {
  ASSERT_TRUE(Session.Connect());
  Script({{Packet("OK")}, {Packet("OK")}, {Packet("OK")}});
  TWriteResult result;
  // Four groups, the second of them empty, are scripted with three OK answers: an empty group
  // sends no packet.
  ASSERT_TRUE(
      Session.Write("375100", {{{"010", "1"}}, {}, {{"100", "a"}}, {{"012", "4321"}}}, result));
  ASSERT_EQ(Port.Written.size(), 3u);
  const std::pair<int, std::string> expected[] = {{1, "010"}, {3, "100"}, {4, "012"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const TPacket sent = Sent(Port.Written[i]);
    EXPECT_EQ(sent.Command, "F4");
    EXPECT_EQ(sent.PacketNumber, expected[i].first);  // the empty group's number is skipped
    EXPECT_EQ(sent.PacketCount, 4);
    EXPECT_EQ(sent.Data.at(0).Code, expected[i].second);
  }
  // Landed lists the first digits of the groups that went (0, 3 and 4), and Detail below is those
  // same digits as a string.
  EXPECT_EQ(result.Landed, (std::vector<char>{'0', '3', '4'}));
  EXPECT_EQ(result.Uncertain, 0);
  EXPECT_TRUE(result.NotWritten.empty());
  // WrittenCode is the value of code 012 from group 4, reported only once that group's packet was
  // acknowledged. Compare the empty WrittenCode when group 4 never went.
  EXPECT_EQ(result.WrittenCode, "4321");
  // One event for the connect and one for the write.
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_EQ(Events[1].Operation, "write");
  EXPECT_EQ(Events[1].Detail, "034");
}

TEST_F(SessionTest, WriteStoppedAtPacketTwoReportsWhatLanded) {
  struct {
    const char* name;
    std::vector<std::vector<TByteArray>> answers;
    const char* key;
    char uncertain;
    std::vector<char> notWritten;
  } cases[] = {
      {"refused", {{Packet("OK")}, {Packet("WRONG")}}, "ErrorWrongPassword", 0, {'1', '3', '4'}},
      {"silent", {{Packet("OK")}}, "ErrorNoResponse", '1', {'3', '4'}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Session.Connect());
    // Clearing Written means that back() below is the last packet sent in this case.
    Port.Written.clear();
    Script(c.answers);
    TWriteResult result;
    EXPECT_FALSE(Session.Write(
        "375100", {{{"010", "1"}}, {{"100", "a"}}, {{"200", "b"}}, {{"012", "9999"}}}, result))
        << c.name;
    EXPECT_EQ(result.Landed, std::vector<char>{'0'}) << c.name;  // "1" did not land
    EXPECT_EQ(result.Uncertain, c.uncertain) << c.name;
    EXPECT_EQ(result.NotWritten, c.notWritten) << c.name;
    EXPECT_EQ(result.WrittenCode, "") << c.name;  // the code's group never went
    EXPECT_EQ(Session.ResultKey(), c.key) << c.name;
    EXPECT_EQ(Sent(Port.Written.back()).PacketNumber, 2) << c.name;  // nothing after it
    EXPECT_FALSE(Events.back().Ok);
    EXPECT_EQ(Events.back().Detail, "0");
  }
}

TEST_F(SessionTest, WriteOfAGroupTooLargeSendsNothing) {
  ASSERT_TRUE(Session.Connect());
  TWriteResult result;
  const TPacketDataArray huge = {
      {"100", std::string(TDataCommunication::kMaxSettingsBodyLength, 'x')}};
  EXPECT_FALSE(Session.Write("375100", {{{"010", "1"}}, huge, {}, {}}, result));
  EXPECT_TRUE(Port.Written.empty());
  EXPECT_TRUE(result.Landed.empty());
  EXPECT_EQ(result.NotWritten, (std::vector<char>{'0', '1'}));
  EXPECT_EQ(Session.ResultKey(), "ErrorSettingsTooLarge");
}

// A garbled answer leaves the link's key as it was; the session's key is
// never one an earlier operation left, so a refused code is not reported
// again (and a dialog not asked again) for an answer nobody understood.
TEST_F(SessionTest, EachOperationStartsWithoutAKey) {
  ASSERT_TRUE(Session.Connect());
  const TByteArray garbled{0x55, 0xAA, 0x13, 0x37};
  const struct {
    const char* name;
    std::function<bool()> operation;
  } cases[] = {
      {"status",
       [this] {
         TDeviceIdentity identity;
         return Session.Status(identity);
       }},
      {"read", [this] { return Session.Read("375100", false); }},
      {"write",
       [this] {
         TWriteResult result;
         return Session.Write("375100", {{{"010", "1"}}, {}, {}, {}}, result);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round first leaves ErrorWrongPassword on the session through a refused read. A garbled
    // answer to the next operation must then end with an empty key, not that old one.
    Script({{Packet("WRONG")}});
    ASSERT_FALSE(Session.Read("375100", false));
    ASSERT_EQ(Session.ResultKey(), "ErrorWrongPassword");
    Script({{garbled}});
    EXPECT_FALSE(c.operation());
    EXPECT_EQ(Session.ResultKey(), "");
    EXPECT_EQ(Events.back().ResultKey, "");
  }
}

// The window and vx8cli set the answer time-out on the session; each
// operation waits that long per answer.
TEST_F(SessionTest, TheAnswerTimeOutIsTheSessions) {
  ASSERT_TRUE(Session.Connect());
  // The fake pump's clock moves by exactly the time-out when nothing answers, so the wait can be
  // checked to the millisecond with no real time passing.
  for (const std::uint32_t timeout : {500u, 2000u}) {
    Session.SetAnswerTimeoutMs(timeout);
    EXPECT_EQ(Session.AnswerTimeoutMs(), timeout);
    Script({});
    const std::uint32_t start = Pump.Now;
    TDeviceIdentity identity;
    EXPECT_FALSE(Session.Status(identity));
    EXPECT_EQ(Session.ResultKey(), "ErrorNoResponse");
    EXPECT_EQ(Pump.Now - start, timeout);
  }
}

TEST_F(SessionTest, ReadCollectsTheTransfer) {
  ASSERT_TRUE(Session.Connect());
  // A transfer of two packets: F1 is packet 1 of 2 and F3 is packet 2 of 2. Read collects both,
  // and both are also passed to the handler.
  Script({{Packet("F1", 2, 1, {{"010", "1"}})}, {Packet("F3", 2, 2, {{"600", "01-A"}})}});
  TPacketArray transfer;
  ASSERT_TRUE(Session.Read("375100", false, &transfer)) << Session.ResultKey();
  ASSERT_EQ(transfer.size(), 2u);
  EXPECT_EQ(transfer[1].Command, "F3");
  EXPECT_EQ(Handled.size(), 2u);
  EXPECT_EQ(Events.back().Operation, "read");
}

TEST_F(SessionTest, UploadReportsTheTimeLeftRoundedUp) {
  ASSERT_TRUE(Session.Connect());
  // The device takes 1.4 s over each firmware packet.
  auto answers = std::make_shared<std::deque<TByteArray>>(std::deque<TByteArray>{
      Packet("F1", 1, 1, {{"002", "Ver: 2.05"}}), Packet("READY"), Packet("OK"), Packet("OK"),
      Packet("OK"), Packet("OK"), Packet("F1", 1, 1, {{"002", "Ver: 2.06"}})});
  // A device function replaces the script: every written buffer takes the next answer in the
  // queue, whatever it was.
  Port.Device = [this, answers](const TByteArray& written) {
    // Only the 521-byte writes are firmware packets, so only they cost the simulated 1.4 s. The
    // start and the status requests cost nothing.
    if (written.size() == 521) Pump.Now += 1400;
    if (answers->empty()) return std::vector<TByteArray>{};
    const TByteArray next = answers->front();
    answers->pop_front();
    return std::vector<TByteArray>{next};
  };
  std::vector<TUploadProgress> seen;
  ASSERT_TRUE(Session.Upload("375100", TFakeFirmware(4), [&seen](const TUploadProgress& p) {
    seen.push_back(p);
  })) << Session.ResultKey();
  std::vector<int> left;
  for (const TUploadProgress& p : seen) {
    EXPECT_EQ(p.Total, 4);
    // Reports at position 0 come before any packet has been timed and are left out. After packet
    // 1, three packets remain: 3 × 1.4 s is 4.2 s, which rounds up to 5.
    if (p.Position > 0) left.push_back(p.SecondsLeft);
  }
  // 4.2 s, 2.8 s, 1.4 s and nothing left: never less than the pace says.
  EXPECT_EQ(left, (std::vector<int>{5, 3, 2, 0}));
  // The first report has no pace to go by yet, and -1 stands for an unknown time left.
  EXPECT_EQ(seen.front().SecondsLeft, -1);
  EXPECT_EQ(Events.back().Operation, "upload");
  // Detail carries the file's version text as given, while VersionBefore and VersionAfter are in
  // the shown form.
  EXPECT_EQ(Events.back().Detail, "0206");
  EXPECT_EQ(Events.back().VersionBefore, "2.05");
  EXPECT_EQ(Events.back().VersionAfter, "2.06");
}

TEST(SessionVersions, ShownAsTheDeviceShowsThem) {
  const struct {
    const char* text;
    const char* shown;
    int generation;
  } cases[] = {{"0206", "2.06", 2},       {"0105", "1.05", 1},  {"Ver: 1.07", "1.07", 1},
               {"Ver: 2.05 ", "2.05", 2}, {"1A0F", "1A.0F", 0}, {"0306", "3.06", 0},
               {"Ver: 2.x5", "", 0},      {"", "", 0}};
  // ShownVersion turns a four-character file version into "major.minor", dropping one leading zero
  // ("0206" gives "2.06", "1A0F" gives "1A.0F"). Only 1 and 2 count as generations, and an
  // unreadable text shows as "".
  for (const auto& c : cases) {
    EXPECT_EQ(ShownVersion(c.text), c.shown) << c.text;
    EXPECT_EQ(FirmwareGeneration(c.text), c.generation) << c.text;
  }
  // 40 packets of 521 bytes and their answers at 960 bytes a second.
  EXPECT_EQ(UploadSecondsAt9600(40), 23);
  // No packets, no time.
  EXPECT_EQ(UploadSecondsAt9600(0), 0);
}

// Each check against the device's version: what is sent, and how it ends.
TEST_F(SessionTest, UploadChecksTheVersionsBeforeSendingAnything) {
  const struct {
    const char* name;
    const char* device;
    const char* file;
    TUploadPermission permission;
    TUploadCheck check;
    bool sent, ok;
    const char* key;
    bool unchanged;
  } cases[] = {
      {"upgrade", "Ver: 2.05", "0206", {}, TUploadCheck::Upgrade, true, true, "", false},
      {"same version", "Ver: 2.06", "0206", {}, TUploadCheck::Same, false, true, "VersionOK", true},
      {"older refused",
       "Ver: 2.07",
       "0206",
       {},
       TUploadCheck::Downgrade,
       false,
       false,
       "FirmwareOlder",
       false},
      {"older allowed",
       "Ver: 2.07",
       "0206",
       {true, false},
       TUploadCheck::Downgrade,
       true,
       true,
       "",
       false},
      {"v2 into v1 refused",
       "Ver: 1.07",
       "0206",
       {true, false},
       TUploadCheck::OtherGeneration,
       false,
       false,
       "FirmwareOtherGeneration",
       false},
      {"v2 into v1 allowed",
       "Ver: 1.07",
       "0206",
       {false, true},
       TUploadCheck::OtherGeneration,
       true,
       true,
       "",
       false},
      {"v1 into v2 refused",
       "Ver: 2.05",
       "0107",
       {},
       TUploadCheck::OtherGeneration,
       false,
       false,
       "FirmwareOtherGeneration",
       false},
      {"unknown device",
       "Ver: 9.99",
       "0206",
       {},
       TUploadCheck::OtherGeneration,
       false,
       false,
       "FirmwareOtherGeneration",
       false},
  };
  ASSERT_TRUE(Session.Connect());
  for (const auto& c : cases) {
    Script({{Packet("F1", 1, 1, {{"002", c.device}})},
            {Packet("READY")},
            {Packet("OK")},
            {Packet("OK")},
            {Packet("F1", 1, 1, {{"002", "Ver: 2.06"}})}});
    TDeviceIdentity identity;
    ASSERT_TRUE(Session.Status(identity)) << c.name;
    Port.Written.clear();
    Events.clear();
    const TFakeFirmware firmware(2, c.file);
    // PlanUpload judges the file against the identity from the last status without writing
    // anything, and Upload must reach the same verdict.
    EXPECT_EQ(Session.PlanUpload(firmware).Check, c.check) << c.name;
    TUploadResult result;
    EXPECT_EQ(Session.Upload("375100", firmware, c.permission, nullptr, result), c.ok) << c.name;
    EXPECT_EQ(Session.ResultKey(), c.key) << c.name;
    EXPECT_EQ(result.Unchanged, c.unchanged) << c.name;
    // Sent: the start, two packets and the status after; else nothing at all.
    EXPECT_EQ(Port.Written.size(), c.sent ? 4u : 0u) << c.name;
    EXPECT_EQ(result.Packets, c.sent ? 2 : 0) << c.name;
    EXPECT_EQ(result.Before, ShownVersion(c.device)) << c.name;
    // After shows 2.06 only when the upload went and the scripted status after it answered.
    // Otherwise it stays the device's version from before.
    EXPECT_EQ(result.After, c.sent ? "2.06" : ShownVersion(c.device)) << c.name;
    ASSERT_FALSE(Events.empty()) << c.name;
    EXPECT_EQ(Events.back().Operation, "upload");
    EXPECT_EQ(Events.back().VersionBefore, result.Before);
    EXPECT_EQ(Events.back().VersionAfter, result.After);
    if (c.sent) {
      // A finished upload takes the new identity from the status it asked for afterwards.
      EXPECT_EQ(Session.Identity().Version, "Ver: 2.06") << c.name;
    }
  }
}

TEST_F(SessionTest, UploadAnsweredVersionOkWritesNothing) {
  ASSERT_TRUE(Session.Connect());
  // No status was taken before this upload, so the upload asks for one itself. The device then
  // answers the start with VERNROK: the upload counts as done, unchanged, and no firmware packet
  // is sent.
  Script({{Packet("F1", 1, 1, {{"002", "Ver: 2.05"}})}, {Packet("VERNROK")}});
  TUploadResult result;
  ASSERT_TRUE(Session.Upload("375100", TFakeFirmware(2), {}, nullptr, result));
  EXPECT_TRUE(result.Unchanged);
  EXPECT_EQ(result.After, "2.05");
  EXPECT_EQ(Port.Written.size(), 2u);  // the status asked first, then the start
}

// vx8cli's side: the quiet a transfer leaves owed is waited for by the next
// command only, so a program that ends after its read does not wait.
TEST(CliSession, TheQuietAfterAReadIsWaitedForByTheNextCommandOnly) {
  TFakePort port;
  TFakePump pump(port);
  TCliSession session(port, pump, 500);
  std::string error;
  ASSERT_TRUE(session.Open("ttyVX8", error));
  std::uint32_t lastAnswer = 0, statusSentAt = 0;
  // F0 is the status request and F2 the read request, as this fake device answers them. lastAnswer
  // records the time of the last non-status request, which is when the read's last answer went
  // out.
  port.Device = [&](const TByteArray& written) -> std::vector<TByteArray> {
    const TPacket sent = Sent(written);
    if (sent.Command != "F0") lastAnswer = pump.Now;
    if (sent.Command == "F2") return {Packet("F1", 1, 1, {{"010", "1"}})};
    if (sent.Command == "F0") {
      statusSentAt = pump.Now;
      return {Packet("F1", 1, 1, {{"002", "Ver: 2.05"}})};
    }
    return {};
  };
  TPacketArray transfer;
  ASSERT_EQ(session.Read("375100", false, transfer), ExitOk) << session.Problem();
  const std::uint32_t readEnded = pump.Now;
  // The read returns less than 250 ms after its last answer, so the quiet it owes is not waited
  // out at its end. The casts keep the difference of the unsigned clock values unsigned.
  EXPECT_LT(static_cast<std::uint32_t>(readEnded - lastAnswer), 250u);

  TDeviceStatus status;
  ASSERT_EQ(session.Status(status), ExitOk) << session.Problem();
  // The next command pays the owed quiet: the status request leaves at least 250 ms after the read
  // ended.
  EXPECT_GE(static_cast<std::uint32_t>(statusSentAt - readEnded), 250u);
  EXPECT_EQ(status.Generation, 2);
  // Nothing owed after a status: the next one goes at once.
  const std::uint32_t before = pump.Now;
  ASSERT_EQ(session.Status(status), ExitOk);
  EXPECT_LT(static_cast<std::uint32_t>(statusSentAt - before), 250u);
}

// vx8cli's waits on the real event loop sleep between events: whatever ends
// one ends it as it happens, and the thread turns its loop a few times, not
// every millisecond; a silent device costs one sleep until the time-out,
// with no timer looking for Ctrl+C meanwhile.
TEST(CliSession, AWaitSleepsUntilSomethingEndsIt) {
  // Counts how often the session turns the real event loop. A wait that polled would show many
  // turns, while a wait that sleeps until an event shows a few.
  class TCountingPump : public TQtEventPump {
   public:
    void ProcessEvents() override {
      ++Turns;
      TQtEventPump::ProcessEvents();
    }
    int Turns = 0;
  };
  const struct {
    const char* what;
    // The timer fires on the same event loop that the session's wait runs, so each event arrives
    // while Status is waiting.
    std::function<void(TFakePort&, TCliSession&)> happen;  // 30 ms into the wait
    unsigned timeoutMs;
    TExitStatus status;
  } cases[] = {
      {"the answer",
       [](TFakePort& port, TCliSession&) {
         emit port.BufferReceived(Packet("F1", 1, 1, {{"002", "Ver: 2.05"}}));
       },
       60000, ExitOk},
      {"a cancel", [](TFakePort&, TCliSession& s) { s.Device().Cancel(); }, 60000, ExitRefused},
      {"the port failing",
       [](TFakePort& port, TCliSession&) { emit port.ErrorOccurred("device removed"); }, 60000,
       ExitNoPort},
      {"the device breaking off",
       [](TFakePort& port, TCliSession&) { emit port.BufferReceived(Packet("ABORT")); }, 60000,
       ExitRefused},
      {"nothing: a silent device", nullptr, 300, ExitSilent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake port here has no device function, so nothing answers unless the case itself emits
    // something.
    TFakePort port;
    TCountingPump pump;
    TCliSession session(port, pump, c.timeoutMs);
    std::string error;
    ASSERT_TRUE(session.Open("ttyVX8", error));
    QTimer happen;
    happen.setSingleShot(true);
    if (c.happen) QObject::connect(&happen, &QTimer::timeout, [&] { c.happen(port, session); });
    happen.start(30);
    QElapsedTimer time;
    time.start();
    // Reset after Open so that only the turns of Status's own wait are counted.
    pump.Turns = 0;
    TDeviceStatus status;
    EXPECT_EQ(session.Status(status), c.status) << session.Problem();
    // Each ending event comes 30 ms into a 60-second time-out. The silent case has only 300 ms.
    EXPECT_LT(time.elapsed(), 30000);  // not the time-out of a minute
    EXPECT_LE(pump.Turns, 4);
  }
}

// A device's version text may go on after its number: a date, a build word,
// spaces. The number alone is the version the checks compare.
TEST_F(SessionTest, AVersionTextThatGoesOnIsJudgedByItsNumber) {
  const struct {
    const char* device;
    const char* before;  // as shown
    const char* file;
    TUploadCheck check;
    bool ok;
    const char* key;
  } cases[] = {
      {"VX8 Ver: 2.05 2019-11-02", "2.05", "0205", TUploadCheck::Same, true, "VersionOK"},
      {"VX8 Ver: 2.05 2019-11-02", "2.05", "0206", TUploadCheck::Upgrade, true, ""},
      {"Ver: 2.05 build 17", "2.05", "0204", TUploadCheck::Downgrade, false, "FirmwareOlder"},
      {"Ver: 2.05 build 17", "2.05", "0206", TUploadCheck::Upgrade, true, ""},
      {"Ver: 2.05   ", "2.05", "0205", TUploadCheck::Same, true, "VersionOK"},
      {"Ver: 1.07-rc1", "1.07", "0107", TUploadCheck::Same, true, "VersionOK"},
      {"Ver: 1.07 (2018)", "1.07", "0206", TUploadCheck::OtherGeneration, false,
       "FirmwareOtherGeneration"},
  };
  ASSERT_TRUE(Session.Connect());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    Script({{Packet("F1", 1, 1, {{"002", c.device}})},
            {Packet("READY")},
            {Packet("OK")},
            {Packet("F1", 1, 1, {{"002", std::string("Ver: 2.06 2020-01-31")}})}});
    TDeviceIdentity identity;
    ASSERT_TRUE(Session.Status(identity));
    Port.Written.clear();
    const TFakeFirmware firmware(1, c.file);
    const TUploadPlan plan = Session.PlanUpload(firmware);
    EXPECT_EQ(plan.Check, c.check);
    EXPECT_EQ(plan.Before, c.before);
    // The generation is the first digit of the shown version: "2.05" gives 2.
    EXPECT_EQ(plan.DeviceGeneration, c.before[0] - '0');
    TUploadResult result;
    EXPECT_EQ(Session.Upload("375100", firmware, {}, nullptr, result), c.ok);
    EXPECT_EQ(Session.ResultKey(), c.key);
    // Only an upgrade sends anything: the start, the packet, the status after.
    EXPECT_EQ(Port.Written.size(), c.check == TUploadCheck::Upgrade ? 3u : 0u);
  }
  const std::pair<const char*, const char*> shown[] = {{"VX8 Ver: 2.05 2019-11-02", "2.05"},
                                                       {"Ver: 2.05 build 17", "2.05"},
                                                       {"Ver: 1.07-rc1", "1.07"},
                                                       {"Ver:  2.05\t", "2.05"},
                                                       {"Ver: 2.05.1", ""},
                                                       {"Ver: build 2.05", ""}};
  for (const auto& [text, version] : shown) EXPECT_EQ(ShownVersion(text), version) << text;
}

// Written but not taken is a failure: the device must report the file's
// version afterwards.
TEST_F(SessionTest, AnUploadTheDeviceDidNotTakeFails) {
  const struct {
    const char* name;
    std::vector<TByteArray> after;  // the answer to the status after the upload
    bool ok;
    const char* key;
    const char* reported;
  } cases[] = {
      {"taken", {Packet("F1", 1, 1, {{"002", "Ver: 2.06"}})}, true, "", "2.06"},
      {"taken, a date after it",
       {Packet("F1", 1, 1, {{"002", "Ver: 2.06 2020-01-31"}})},
       true,
       "",
       "2.06"},
      {"the old version still",
       {Packet("F1", 1, 1, {{"002", "Ver: 2.05"}})},
       false,
       "FirmwareNotTaken",
       "2.05"},
      {"another version",
       {Packet("F1", 1, 1, {{"002", "Ver: 2.07"}})},
       false,
       "FirmwareNotTaken",
       "2.07"},
      {"no status after", {}, false, "FirmwareNotTaken", ""},
  };
  ASSERT_TRUE(Session.Connect());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script({{Packet("F1", 1, 1, {{"002", "Ver: 2.05"}})},
            {Packet("READY")},
            {Packet("OK")},
            {Packet("OK")},
            c.after});
    TDeviceIdentity identity;
    ASSERT_TRUE(Session.Status(identity));
    Events.clear();
    TUploadResult result;
    EXPECT_EQ(Session.Upload("375100", TFakeFirmware(2), {}, nullptr, result), c.ok);
    EXPECT_EQ(Session.ResultKey(), c.key);
    // Both packets went even when the upload fails afterwards, and Packets counts them.
    EXPECT_EQ(result.Packets, 2);
    EXPECT_FALSE(result.Unchanged);
    EXPECT_EQ(result.Before, "2.05");
    EXPECT_EQ(result.After, c.reported);
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events.back().Operation, "upload");
    EXPECT_EQ(Events.back().Ok, c.ok);
    EXPECT_EQ(Events.back().ResultKey, c.key);
  }
}

// A cancel while a group's answer is on its way leaves that group open: the
// device may have taken it. A cancel before any request left writes nothing.
TEST_F(SessionTest, AWriteCancelledAfterAGroupLeftMayHaveBeenTaken) {
  const struct {
    const char* name;
    bool connected;
    std::size_t cancelAtWrites;  // the cancel comes once so many packets went
    std::vector<std::vector<TByteArray>> answers;
    std::vector<char> landed;
    char uncertain;
    const char* key;
  } cases[] = {
      {"awaiting group 0", true, 1, {}, {}, '0', "WriteCancelledMayBeTaken"},
      {"awaiting group 1", true, 2, {{Packet("OK")}}, {'0'}, '1', "WriteCancelledMayBeTaken"},
      {"before any request left", false, 0, {}, {}, 0, "CommandCancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Session.Connect());
    // A connection that went: nothing reaches the line.
    if (!c.connected) Session.ConnectionLost();
    Port.Written.clear();
    Events.clear();
    Script(c.answers);
    // The pump calls this on every turn, and it cancels once the given number of packets has been
    // written.
    Pump.OnTurn = [this, &c] {
      if (Port.Written.size() == c.cancelAtWrites) Session.Cancel();
    };
    TWriteResult result;
    const std::uint32_t start = Pump.Now;
    EXPECT_FALSE(Session.Write("375100", {{{"010", "1"}}, {{"100", "a"}}, {}, {}}, result));
    // The hook refers to this case's entry, so it is cleared before the next case or a later step
    // can run it.
    Pump.OnTurn = nullptr;
    // Under 100 simulated ms: the cancel ended the wait, where the 500 ms answer time-out would
    // not have.
    EXPECT_LT(static_cast<std::uint32_t>(Pump.Now - start), 100u);  // not a time-out
    EXPECT_EQ(Port.Written.size(), c.cancelAtWrites);               // nothing after it
    EXPECT_EQ(result.Landed, c.landed);
    EXPECT_EQ(result.Uncertain, c.uncertain);
    EXPECT_EQ(Session.ResultKey(), c.key);
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events.back().Operation, "write");
    EXPECT_FALSE(Events.back().Ok);
    EXPECT_EQ(Events.back().ResultKey, c.key);
    // After a cancel the link holds no pending request, so the next operation can start at once.
    EXPECT_TRUE(Session.LinkIdle());
  }
}

// vx8cli: Ctrl+C that comes before the write sends nothing, so nothing of it
// can be in the device.
TEST(CliSession, CtrlCBeforeAWriteSendsNothing) {
  TFakePort port;
  TFakePump pump(port);
  TCliSession session(port, pump, 500);
  std::string error;
  ASSERT_TRUE(session.Open("ttyVX8", error));
  port.Written.clear();
  // The interrupt flag is global and is set before the write starts. It is reset straight after,
  // so no later test sees it.
  gInterrupted = true;
  TPacketArray groups(4);
  groups[0].Data = {{"010", "1"}};
  std::vector<int> landed;
  int uncertain = -1;
  // Only group 0 holds data. Uncertain starts at -1 to show that Write sets it to 0 even when it
  // sends nothing.
  const TExitStatus status = session.Write("375100", groups, landed, uncertain);
  gInterrupted = false;
  EXPECT_EQ(status, ExitInterrupted);
  EXPECT_TRUE(port.Written.empty());
  EXPECT_TRUE(landed.empty());
  EXPECT_EQ(uncertain, 0);
  EXPECT_EQ(session.Problem(), "write: interrupted");
}
