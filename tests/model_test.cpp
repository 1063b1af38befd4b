/*
 * Tests the parameter model: data nodes and the registry (TDataNodeHandler) that lists them, the
 * per-generation parameter tables, the packets gathered from and routed to a registry, and the
 * rules that check a value before it is sent. Each node is made by one of the TDataNode::Create*
 * factories, which attach it to the registry passed in; the registry then keeps registration
 * order, finds nodes by code and frees the nodes it holds. Gather, GatherGroups and RouteOf read
 * only codes, read-only flags and values, so plain nodes are enough for them. ValueRules must line
 * up index for index with StatusRows followed by a generation's rows, and the tests check that.
 */
#include <gtest/gtest.h>

#include "model/DataNodeHandler.h"
#include "model/ParameterMaps.h"
#include "model/ValueRules.h"

#include <set>

namespace {

// A stand-in editor: remembers what it was given.
struct TFakeControl : QObject {
  // Holds whatever the setter last stored, which is also what the getter returns, so a test can
  // see both directions through a binding.
  std::string Text;
};

// The cast is valid only for objects that really are TFakeControl; a node bound with these must be
// given one.
TControlSetter SetText() {
  return [](QObject* c, const std::string& v) { static_cast<TFakeControl*>(c)->Text = v; };
}
TControlGetter GetText() {
  return [](QObject* c) { return static_cast<TFakeControl*>(c)->Text; };
}

}  // namespace

// Each factory decides where a value lives. A plain node keeps it in Value. An accessor node
// passes it to its lambdas and leaves Value alone. A control node reads and writes the control. A
// display node only writes. A node-bound node hands the node itself to its getter and setter.
TEST(DataNode, BindingsDecideWhereTheValueLives) {
  TDataNodeHandler registry;
  TFakeControl control, display;
  std::string frameValue;

  // The arguments are name, code, initial value and a read-only flag; the flag's effect shows in
  // the Gather test, where nodes created with true are left out.
  TDataNode* plain = TDataNode::CreatePlain(&registry, "AccountNr", "010", "0000", false);
  TDataNode* accessors = TDataNode::CreateWithAccessors(
      &registry, "PanelType", "013", [&] { return "<" + frameValue + ">"; },
      [&](const std::string& v) { frameValue = v; });
  TDataNode* forControl =
      TDataNode::CreateForControl(&registry, "AccessCode", "012", &control, GetText(), SetText());
  TDataNode* shown = TDataNode::CreateDisplay(&registry, "Dev", "000", &display, SetText());
  std::vector<int> boundCodes;
  // Both lambdas get the node as the control, so they can read its own CodeNumber: "090" gives 90.
  TDataNode* bound = TDataNode::CreateNodeBound(
      &registry, "SmsPhoneNr1", "090",
      [&](QObject* c) { return std::to_string(static_cast<TDataNode*>(c)->CodeNumber()); },
      [&](QObject* c, const std::string&) {
        boundCodes.push_back(static_cast<TDataNode*>(c)->CodeNumber());
      });

  EXPECT_EQ(plain->GetValue(), "0000");
  plain->SetValue("1234");
  EXPECT_EQ(plain->GetValue(), "1234");

  accessors->SetValue("02");
  EXPECT_EQ(frameValue, "02");
  EXPECT_EQ(accessors->GetValue(), "<02>");
  // Value stays empty because accessor nodes route every read and write through their lambdas.
  EXPECT_EQ(accessors->Value, "");

  forControl->SetValue("0042");
  EXPECT_EQ(control.Text, "0042");
  EXPECT_EQ(forControl->GetValue(), "0042");

  shown->SetValue("abc");
  EXPECT_EQ(display.Text, "abc");
  // A display node has no getter, so GetValue gives "" even though the display shows "abc".
  EXPECT_EQ(shown->GetValue(), "");
  EXPECT_TRUE(shown->ReadOnly);
  EXPECT_FALSE(forControl->ReadOnly);

  EXPECT_EQ(bound->Control, bound);
  bound->SetValue("x");
  // The setter ignores "x" and records the node's code once.
  EXPECT_EQ(boundCodes, std::vector<int>{90});
  EXPECT_EQ(bound->GetValue(), "90");
  // All five factories registered their node, whatever their binding.
  EXPECT_EQ(registry.Count(), 5);
}

// Only a code of plain digits that fits an int gives a number: "090" gives 90. A sign, a letter,
// an empty code or "99999999999", which exceeds an int, all give -1.
TEST(DataNode, CodeNumber) {
  const std::pair<const char*, int> cases[] = {
      {"090", 90}, {"000", 0},  {"356", 356}, {"ACK", -1},
      {"", -1},    {"-12", -1}, {"1a", -1},   {"99999999999", -1},
  };
  for (const auto& [code, number] : cases)
    EXPECT_EQ(TDataNode("", code).CodeNumber(), number) << code;
}

// SetByCode updates the node with that code, or creates a writable plain node at the end of the
// registry, attached to it.
TEST(DataNodeHandler, SetByCode) {
  TDataNodeHandler registry;
  TDataNode::CreatePlain(&registry, "", "010", "0000", false);
  TDataNode::CreatePlain(&registry, "", "100", "", false);

  registry.SetByCode("100", "Shop");
  EXPECT_EQ(registry.Count(), 2);
  EXPECT_EQ(registry.ValueAt(1), "Shop");
  EXPECT_EQ(registry.ValueAt(0), "0000");

  // The code 777 is unknown, so a third node is appended rather than any existing one changed.
  registry.SetByCode("777", "x");
  ASSERT_EQ(registry.Count(), 3);
  EXPECT_EQ(registry.ValueAt(2), "x");
  EXPECT_EQ(registry.CodeAt(2), "777");
  TDataNode* created = registry.Find("777");
  ASSERT_NE(created, nullptr);
  EXPECT_FALSE(created->ReadOnly);
  EXPECT_EQ(created->Handler, &registry);
}

// Find matches codes without regard to case: "ack" finds the node registered as "ACK".
TEST(DataNodeHandler, LookupIgnoresCaseAndKeepsOrder) {
  TDataNodeHandler registry;
  for (const char* code : {"ACK", "300", "abc"})
    TDataNode::CreatePlain(&registry, "", code, code, false);
  EXPECT_EQ(registry.Find("ack"), registry.NodeAt(0));
  EXPECT_EQ(registry.Find("ABC"), registry.NodeAt(2));
  EXPECT_EQ(registry.Find("301"), nullptr);
  // Re-attaching moves the entry to the end.
  registry.NodeAt(0)->AttachTo(&registry);
  EXPECT_EQ(registry.CodeAt(0), "300");
  EXPECT_EQ(registry.CodeAt(2), "ACK");
  EXPECT_EQ(registry.Find("ack"), registry.NodeAt(2));
}

// Indexes below zero or at or past Count give nullopt or nullptr rather than failing, so value_or
// keeps the caller's value.
TEST(DataNodeHandler, IndexOutOfRangeGivesNothing) {
  TDataNodeHandler registry;
  TDataNode::CreatePlain(&registry, "", "010", "0000", false);
  for (int index : {-1, 1, 100}) {
    EXPECT_EQ(registry.ValueAt(index), std::nullopt);
    EXPECT_EQ(registry.CodeAt(index), std::nullopt);
    EXPECT_EQ(registry.NodeAt(index), nullptr);
  }
  std::string result = "kept";
  result = registry.ValueAt(1).value_or(result);
  EXPECT_EQ(result, "kept");
}

// Deleting a node removes its entry, and later entries move up: "012" goes from index 2 to index
// 1.
TEST(DataNodeHandler, FreeingANodeDetachesIt) {
  TDataNodeHandler registry;
  TDataNode::CreatePlain(&registry, "", "010", "", false);
  TDataNode* node = TDataNode::CreatePlain(&registry, "", "011", "", false);
  TDataNode::CreatePlain(&registry, "", "012", "", false);
  delete node;
  EXPECT_EQ(registry.Count(), 2);
  EXPECT_EQ(registry.Find("011"), nullptr);
  EXPECT_EQ(registry.CodeAt(1), "012");

  // Moving a node to another registry leaves the first.
  TDataNodeHandler other;
  // AttachTo on another registry takes the node out of the first one, so it is never listed twice.
  registry.Find("010")->AttachTo(&other);
  EXPECT_EQ(registry.Count(), 1);
  EXPECT_EQ(other.Count(), 1);
  // A detached node belongs to its caller.
  TDataNode* loose = other.Find("010");
  // After AttachTo(nullptr), Handler is null and no registry frees the node, so the test deletes
  // it itself.
  loose->AttachTo(nullptr);
  EXPECT_EQ(other.Count(), 0);
  EXPECT_EQ(loose->Handler, nullptr);
  delete loose;
}

// Clear deletes every node it holds: all 60 destroyed signals fire. It does nothing on an empty
// registry, and the registry can be used again afterwards.
TEST(DataNodeHandler, ClearFreesEveryNode) {
  int destroyed = 0;
  {
    TDataNodeHandler registry;
    registry.Clear();  // empty: nothing happens
    // Codes "300" to "359"; their number is enough to make the registry grow well past a handful
    // of entries.
    for (int i = 0; i < 60; ++i) {
      TDataNode* node = TDataNode::CreatePlain(&registry, "", std::to_string(300 + i), "", false);
      QObject::connect(node, &QObject::destroyed, [&] { ++destroyed; });
    }
    EXPECT_EQ(registry.Count(), 60);
    registry.Clear();
    EXPECT_EQ(registry.Count(), 0);
    EXPECT_EQ(destroyed, 60);
    for (int i = 0; i < 5; ++i) TDataNode::CreatePlain(&registry, "", std::to_string(i), "", false);
  }  // the destructor frees the rest
  // Nothing is left to check: reaching this point means the destructor freed the five remaining
  // nodes without failing.
  SUCCEED();
}

// Two nodes now share the code "011", so a removal that looked nodes up by code could take the
// other node's entry.
TEST(DataNodeHandler, ClearSurvivesANodeWhoseCodeWasChanged) {
  TDataNodeHandler registry;
  TDataNode* a = TDataNode::CreatePlain(&registry, "", "010", "", false);
  TDataNode::CreatePlain(&registry, "", "011", "", false);
  a->Code = "011";  // breaks uniqueness; removal must still take a's own entry
  registry.Clear();
  EXPECT_EQ(registry.Count(), 0);
}

namespace {

// Keeps only the codes, in table order, so whole tables compare as plain lists.
std::vector<std::string> Codes(const std::vector<TParameterRow>& rows) {
  std::vector<std::string> codes;
  for (const TParameterRow& row : rows) codes.push_back(row.Code);
  return codes;
}

// Pads codes below 100 with one zero: Range(90, 93) gives "090" to "093", and Range(300, 302)
// gives "300" to "302".
std::vector<std::string> Range(int first, int last) {
  std::vector<std::string> codes;
  for (int c = first; c <= last; ++c) codes.push_back((c < 100 ? "0" : "") + std::to_string(c));
  return codes;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

// The counts add up. Generation 1 has 7 + 8 + 1 + 6 + 6 = 28 rows, which with the 3 status rows
// makes 31. Generation 2 has 8 + 4 + 2 + 7 + 7 + 6 + 6 = 40 rows, making 43.
TEST(ParameterMaps, TablesOfBothGenerations) {
  EXPECT_EQ(Codes(StatusRows()), (std::vector<std::string>{"000", "001", "002"}));
  EXPECT_EQ(Codes(V1Rows()), Concat({{"010", "011", "012", "013", "016", "025", "026"},
                                     Range(90, 97),
                                     {"100"},
                                     Range(300, 305),
                                     Range(400, 405)}));
  EXPECT_EQ(Codes(V2Rows()), Concat({{"010", "011", "012", "013", "016", "025", "026", "027"},
                                     Range(90, 93),
                                     {"098", "100"},
                                     Range(300, 306),
                                     Range(350, 356),
                                     Range(400, 405),
                                     Range(450, 455)}));
  EXPECT_EQ(StatusRows().size() + V1Rows().size(), 31u);
  EXPECT_EQ(StatusRows().size() + V2Rows().size(), 43u);

  for (const auto* rows : {&V1Rows(), &V2Rows()}) {
    for (const TParameterRow& row : *rows) {
      SCOPED_TRACE(row.Code);
      // Only the status and the SIM card PIN are shown without being written.
      EXPECT_EQ(row.Kind == TBindingKind::Display, row.Code == "011");
      // Every setting has its editor, the account number too.
      EXPECT_NE(row.Kind, TBindingKind::Plain);
      // A node-bound row, and only such a row, names an accessor. Since no row is Plain, the next
      // check means every row names an editor.
      EXPECT_EQ(row.Kind == TBindingKind::NodeBound, !row.Accessor.empty());
      EXPECT_EQ(row.Kind == TBindingKind::Plain, row.Editor.empty());
    }
  }
  EXPECT_EQ(V1Rows()[0].Editor, "AccountNrEdt");
  EXPECT_EQ(V2Rows()[0].Editor, "AccountNrEd1");
  EXPECT_EQ(V2Rows()[2].Editor, "AccessCodeEd1");
  EXPECT_EQ(V1Rows()[3].Editor, "PanelTypeFra2");
  EXPECT_EQ(V2Rows()[7].Name, "Call Nr.");
}

// Gather takes the writable nodes whose code starts with the group character, in registry order.
// For '0', "000" and "011" are read-only, so only "010" and "013" remain, and "777" belongs to no
// group asked for.
TEST(ParameterMaps, GatherTakesOneGroupInRegistryOrderWithoutReadOnlyNodes) {
  TDataNodeHandler registry;
  TDataNode::CreatePlain(&registry, "", "000", "VX8", true);
  TDataNode::CreatePlain(&registry, "", "100", "Shop", false);
  TDataNode::CreatePlain(&registry, "", "010", "0000", false);
  TDataNode::CreatePlain(&registry, "", "011", "1234", true);
  TDataNode::CreatePlain(&registry, "", "013", "02", false);
  TDataNode::CreatePlain(&registry, "", "777", "x", false);
  const TPacketDataArray zero = Gather(registry, '0');
  ASSERT_EQ(zero.size(), 2u);
  EXPECT_EQ(zero[0].Code, "010");
  EXPECT_EQ(zero[0].Value, "0000");
  EXPECT_EQ(zero[1].Code, "013");
  EXPECT_EQ(Gather(registry, '1').size(), 1u);
  EXPECT_TRUE(Gather(registry, '2').empty());
  EXPECT_EQ(std::string(kSettingsGroups, 4), "0134");
}

// One F3 packet is made for each character of kSettingsGroups, in that order: 0, 1, 3 and 4. Group
// 3 has no node here but still gets its packet, so the packet index always matches the group.
TEST(ParameterMaps, GatherGroupsMakesOneF3PacketPerGroupInOrder) {
  TDataNodeHandler registry;
  TDataNode::CreatePlain(&registry, "", "000", "VX8", true);
  TDataNode::CreatePlain(&registry, "", "400", "d", false);
  TDataNode::CreatePlain(&registry, "", "100", "Shop", false);
  TDataNode::CreatePlain(&registry, "", "010", "0000", false);
  TDataNode::CreatePlain(&registry, "", "013", "02", false);
  const TPacketArray all = GatherGroups(registry);
  ASSERT_EQ(all.size(), 4u);
  const std::vector<std::vector<std::string>> codes = {{"010", "013"}, {"100"}, {}, {"400"}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].Command, "F3");
    std::vector<std::string> got;
    for (const TPacketData& item : all[i].Data) got.push_back(item.Code);
    EXPECT_EQ(got, codes[i]) << i;
  }
  // Only what keep lets through; a group left empty stays in its place.
  const TPacketArray some =
      GatherGroups(registry, [](const std::string& code) { return code == "013"; });
  ASSERT_EQ(some.size(), 4u);
  ASSERT_EQ(some[0].Data.size(), 1u);
  EXPECT_EQ(some[0].Data[0].Code, "013");
  EXPECT_TRUE(some[1].Data.empty() && some[3].Data.empty());
}

// Only the command and the first item's code count. Every F1 goes to the main registry. An F3
// whose first code starts with 0 to 5 goes there too, 6 goes to panel types and 8 to SMS
// languages. Groups 7 and 9, an F3 without items and any other command are dropped.
TEST(ParameterMaps, RouteByCommandAndTheFirstItemsCode) {
  auto packet = [](const char* command, std::vector<std::string> codes) {
    TPacket p;
    p.Command = command;
    for (const std::string& c : codes) p.Data.push_back({c, "v"});
    return p;
  };
  using R = TPacketRoute;
  const std::tuple<const char*, TPacket, R> cases[] = {
      {"F1 anything", packet("F1", {"800", "600"}), R::MainRegistry},
      {"F3 settings", packet("F3", {"011", "650"}), R::MainRegistry},
      {"F3 group 5", packet("F3", {"512"}), R::MainRegistry},
      {"F3 panel types", packet("F3", {"600", "100"}), R::PanelTypes},
      {"F3 SMS languages", packet("F3", {"801"}), R::SmsLanguages},
      {"F3 group 7", packet("F3", {"700"}), R::Dropped},
      {"F3 group 9", packet("F3", {"900"}), R::Dropped},
      {"F3 without items", packet("F3", {}), R::Dropped},
      {"a reply word", packet("OK", {"010"}), R::Dropped},
      {"F0", packet("F0", {"010"}), R::Dropped},
  };
  // For example, F3 with "600" first goes to panel types even though the "100" after it belongs to
  // the main group.
  for (const auto& [what, p, route] : cases) EXPECT_EQ(RouteOf(p), route) << what;
}

// ValueRules(generation) runs parallel to the status rows followed by that generation's rows, with
// the same code and name at each index. A rule is ReadOnly exactly where the row is Display, and
// FindValueRule returns a pointer into that same vector.
TEST(ValueRules, EveryCodeOfBothMapsHasExactlyOneRuleWithItsName) {
  for (int generation : {1, 2}) {
    std::vector<TParameterRow> rows = StatusRows();
    const auto& map = generation == 1 ? V1Rows() : V2Rows();
    rows.insert(rows.end(), map.begin(), map.end());
    const auto& rules = ValueRules(generation);
    ASSERT_EQ(rules.size(), rows.size()) << "generation " << generation;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rules[i].Code, rows[i].Code);
      EXPECT_EQ(rules[i].Name, rows[i].Name) << rows[i].Code;
      EXPECT_EQ(rules[i].Kind == TValueKind::ReadOnly, rows[i].Kind == TBindingKind::Display)
          << rows[i].Code;
      EXPECT_FALSE(rules[i].Description.empty()) << rows[i].Code;
      EXPECT_EQ(FindValueRule(rows[i].Code, generation), &rules[i]);
    }
  }
  // Code 027 exists only in generation 2, so the lookup for generation 1 fails, while
  // FindAnyValueRule still finds it in either generation.
  EXPECT_EQ(FindValueRule("027", 1), nullptr);
  EXPECT_EQ(FindValueRule("999", 2), nullptr);
  EXPECT_EQ(FindAnyValueRule("027")->Name, "Call Nr.");
  EXPECT_EQ(FindAnyValueRule("999"), nullptr);
}

// An empty Problem means RuleProblem accepts the value; otherwise the message starts with the code
// and the rule's name. Limits can differ by generation: 300 refuses 32 characters in generation 2
// but takes them in generation 1. Control characters are reported with a 1-based position, and
// bytes 0xA0 and 0xFF pass. An empty value is taken for 025 and 013, while 011 is always refused.
TEST(ValueRules, EachKindRefusesWhatBreaksItAndNamesTheRule) {
  struct Case {
    int Generation;
    const char* Code;
    std::string Value;
    const char* Problem;  // empty: kept
  };
  const Case cases[] = {
      {2, "016", "999", "016 TestTime: 999 is above 240"},
      {2, "016", "240", ""},
      {2, "016", "024", ""},
      {2, "016", "24", "016 TestTime: \"24\" must have 3 digits, 000 to 240"},
      {2, "016", "2x4", "016 TestTime: \"2x4\" is not a number (3 digits, 000 to 240)"},
      {2, "027", "00", "027 Call Nr.: 00 is below 1"},
      {2, "027", "09", ""},
      {1, "010", "abc", "010 AccountNr: \"abc\" is not a number (4 digits, 0000 to 9999)"},
      {1, "010", "0042", ""},
      {1, "012", "0012", ""},
      {1, "012", "12345", "012 AccessCode: \"12345\" must have 1 to 4 digits, 0 to 9999"},
      {2, "350", "1x", "350 IN1_Event: \"1x\" is not 8 flags \"0\" or \"1\""},
      {2, "350", "10100001", ""},
      {2, "098", "10100001", "098 ACK: \"10100001\" is not 4 flags \"0\" or \"1\""},
      {1, "094", "0001", ""},
      {2, "090", "+49-170", "090 SmsPhoneNr1: \"+49-170\" holds \"+\" (digits only, at most 15)"},
      {2, "090", "123456789012345", ""},
      {2, "091", "1234567890123456",
       "091 SmsPhoneNr2: \"1234567890123456\" has 16 digits, at most 15"},
      {1, "091", std::string(25, '1'), ""},
      {2, "100", std::string(60, 'a'), "100 AccountName: 60 characters, at most 31"},
      {2, "100", std::string(31, '\xE4'), ""},
      {2, "300", std::string(32, 'a'), "300 zone: 32 characters, at most 31"},
      {1, "300", std::string(32, 'a'), ""},
      {1, "405", "a\nb", "405 RestoreText: a text holds no line break"},
      // Control characters are never sent: the device shows none, and a zero
      // byte would end its text early.
      {2, "100", std::string("ab\0c", 4),
       "100 AccountName: the control character 0x00 at character 3 cannot be sent"},
      {2, "300", "Door\topen",
       "300 zone: the control character 0x09 at character 5 cannot be sent"},
      {2, "400", "x\x1b[2J", "400 zone: the control character 0x1B at character 2 cannot be sent"},
      {1, "300", "del\x7f",
       "300 AlarmText: the control character 0x7F at character 4 cannot be sent"},
      {1, "100", "\x85",
       "100 AccountName: the control character 0x85 at character 1 cannot be sent"},
      {2, "100", "\xA0\xFF\x20~", ""},  // the first and last printable ones
      {2, "013", std::string("0\0", 2),
       "013 PanelType: the control character 0x00 at character 2 cannot be sent"},
      {2, "025", "02", "025 PgmMode: \"02\" is not 00 or 01"},
      {2, "025", "01", ""},
      {2, "025", "", ""},  // nothing chosen
      {1, "013", "", ""},
      {2, "013", "7", "013 PanelType: \"7\" is not a two-character id from the device's list"},
      {2, "026", "03", ""},
      {2, "011", "1234", "011 SimCardPin is shown by the device, never written"},
  };
  // Value is a std::string so that the cases built with an explicit length keep their embedded
  // zero byte on the way to RuleProblem.
  for (const Case& c : cases) {
    const TValueRule* rule = FindValueRule(c.Code, c.Generation);
    ASSERT_NE(rule, nullptr) << c.Code;
    EXPECT_EQ(RuleProblem(*rule, c.Value), c.Problem) << c.Code << " " << c.Value;
  }
}
