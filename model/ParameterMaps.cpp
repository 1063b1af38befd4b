/*
 * Holds the fixed tables that tie each parameter code to a name, a binding kind, an editor and an
 * accessor: one for the status panel, and the V1Rows and V2Rows layouts. It also turns registry
 * nodes into outgoing settings packets and picks where a received packet goes. Gather and
 * GatherGroups read the registry one group at a time, and GatherGroups builds one F3 packet per
 * settings group. RouteOf sends F1 packets to the main registry and sends F3 packets by the first
 * character of their first item's code.
 */
#include "model/ParameterMaps.h"

namespace {

using K = TBindingKind;

// Makes count consecutive codes from first, all with the same name, editor and accessor, bound as
// NodeBound. For example, "300" with 6 gives "300" to "305". The number is rebuilt with
// std::to_string, so leading zeros in first do not appear in the codes.
std::vector<TParameterRow> Numbered(const char* first, int count, const std::string& name,
                                    const char* editor, const char* accessor) {
  std::vector<TParameterRow> rows;
  // std::stoi throws std::invalid_argument when first does not start with a number.
  const int start = std::stoi(first);
  for (int i = 0; i < count; ++i)
    rows.push_back({std::to_string(start + i), name, K::NodeBound, editor, accessor, ""});
  return rows;
}

// Appends the parts in the order given, so the rows keep that order.
std::vector<TParameterRow> Joined(std::initializer_list<std::vector<TParameterRow>> parts) {
  std::vector<TParameterRow> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

const std::vector<TParameterRow>& StatusRows() {
  // A function-local static, built once on the first call; every caller gets a reference to the
  // same vector.
  static const std::vector<TParameterRow> rows = {
      {kDeviceTypeCode, "Dev", K::Display, "StatusDevPanel", "", ""},
      {kSerialNumberCode, "SerNr", K::Display, "StatusSNPanel", "", ""},
      {kVersionCode, "VerNr", K::Display, "StatusVerPanel", "", ""},
  };
  return rows;
}

const std::vector<TParameterRow>& V1Rows() {
  // Each block of rows keeps its place when joined: first the listed rows, then the 300s, then the
  // 400s.
  static const std::vector<TParameterRow> rows = Joined({
      {
          {"010", "AccountNr", K::Control, "AccountNrEdt", "", ""},
          {"011", "SimCardPin", K::Display, "SimCardPinEdt", "", ""},
          {kAccessCodeParameter, "AccessCode", K::Control, "AccessCodeEdt", "", ""},
          {"013", "PanelType", K::Accessors, "PanelTypeFra2", "", ""},
          {"016", "TestTime", K::Control, "TestTimeSpn", "", ""},
          {"025", "PgmMode", K::Accessors, "PGMModeFra2", "", ""},
          {"026", "SmsLanguage", K::Accessors, "SmsLanguageFrm1", "", ""},
          {"090", "SmsPhoneNr1", K::NodeBound, "TelephonesForReportingFra", "PhoneNumber", ""},
          {"091", "SmsPhoneNr2", K::NodeBound, "TelephonesForReportingFra", "PhoneNumber", ""},
          {"092", "SmsPhoneNr3", K::NodeBound, "TelephonesForReportingFra", "PhoneNumber", ""},
          {"093", "SmsPhoneNr4", K::NodeBound, "TelephonesForReportingFra", "PhoneNumber", ""},
          {"094", "P1Data", K::NodeBound, "TelephonesForReportingFra", "ReportFlags", ""},
          {"095", "P2Data", K::NodeBound, "TelephonesForReportingFra", "ReportFlags", ""},
          {"096", "P3Data", K::NodeBound, "TelephonesForReportingFra", "ReportFlags", ""},
          {"097", "P3Data", K::NodeBound, "TelephonesForReportingFra", "ReportFlags", ""},
          {"100", "AccountName", K::Control, "AccountNameEdt", "", ""},
      },
      Numbered("300", 6, "AlarmText", "SMSTextFra", "AlarmText"),
      Numbered("400", 6, "RestoreText", "SMSTextFra", "RestoreText"),
  });
  return rows;
}

const std::vector<TParameterRow>& V2Rows() {
  // Here the 300 range has 7 text rows (300 to 306) and its own flag rows 350 to 356. The 400
  // range has 6 text rows (400 to 405) and flag rows 450 to 455.
  static const std::vector<TParameterRow> rows = Joined({
      {
          {"010", "AccountNr", K::Control, "AccountNrEd1", "", ""},
          {"011", "SimCardPin", K::Display, "SimCardPinEdt", "", ""},
          {kAccessCodeParameter, "AccessCode", K::Control, "AccessCodeEd1", "", ""},
          {"013", "PanelType", K::Accessors, "PanelTypeFra1", "", ""},
          {"016", "TestTime", K::Control, "TestTimeSp1", "", ""},
          {"025", "PgmMode", K::Accessors, "PGMModeFra1", "", ""},
          {"026", "SmsLanguage", K::Accessors, "SmsLanguageFrm2", "", ""},
          {"027", "Call Nr.", K::Control, "callTimesSpn", "", ""},
          {"090", "SmsPhoneNr1", K::NodeBound, "notificationsFrame1", "PhoneNumber", ""},
          {"091", "SmsPhoneNr2", K::NodeBound, "notificationsFrame1", "PhoneNumber", ""},
          {"092", "SmsPhoneNr3", K::NodeBound, "notificationsFrame1", "PhoneNumber", ""},
          {"093", "SmsPhoneNr4", K::NodeBound, "notificationsFrame1", "PhoneNumber", ""},
          {"098", "ACK", K::NodeBound, "notificationsFrame1", "AckFlags", ""},
          {"100", "AccountName", K::Control, "AccountNameEd2", "", ""},
      },
      Numbered("300", 7, "zone", "notificationsFrame1", "EventText"),
      {
          {"350", "IN1_Event", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"351", "IN2_Event", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"352", "IN3_Event", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"353", "IN4_Event", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"354", "MCI_Event", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"355", "LP_Event", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"356", "Test_Event", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
      },
      Numbered("400", 6, "zone", "notificationsFrame1", "RestoreText"),
      {
          {"450", "IN1_Restore", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"451", "IN2_Restore", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"452", "IN3_Restore", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"453", "IN4_Restore", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"454", "MCI_Restore", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
          {"455", "LP_Restore", K::NodeBound, "notificationsFrame1", "NotificationFlags", ""},
      },
  });
  return rows;
}

TPacketDataArray Gather(const TDataNodeHandler& registry, char group) {
  TPacketDataArray items;
  // Walks the registry in index order, so the items follow the order of the registry.
  for (int i = 0; i < registry.Count(); ++i) {
    const TDataNode* node = registry.NodeAt(i);
    // Skips a node with an empty code, a node of another group (the first character of its code
    // differs) and a read-only node. Each value is read with GetValue at the moment of the call.
    if (node->Code.empty() || node->Code[0] != group || node->ReadOnly) continue;
    items.push_back({node->Code, node->GetValue()});
  }
  return items;
}

TPacketArray GatherGroups(const TDataNodeHandler& registry,
                          const std::function<bool(const std::string& code)>& keep) {
  // Gives one packet for every entry of kSettingsGroups, in that order, even when a group has no
  // items. Count and number keep their defaults.
  TPacketArray groups;
  for (char group : kSettingsGroups) {
    TPacket packet;
    packet.Command = "F3";
    for (const TPacketData& item : Gather(registry, group))
      if (!keep || keep(item.Code)) packet.Data.push_back(item);
    groups.push_back(packet);
  }
  return groups;
}

TPacketRoute RouteOf(const TPacket& packet) {
  if (packet.Command == "F1") return TPacketRoute::MainRegistry;
  // An F3 packet with no items, or whose first item has an empty code, cannot be placed, so it is
  // dropped. Any other command is dropped too.
  if (packet.Command != "F3" || packet.Data.empty() || packet.Data.front().Code.empty())
    return TPacketRoute::Dropped;
  // The groups below the lists are the main registry's, settings or not.
  const char first = packet.Data.front().Code[0];
  // Compares characters by value: a first character below kPanelTypeGroup goes to the main
  // registry. A character above it goes to the main registry only if it is not kSmsLanguageGroup,
  // and is otherwise dropped.
  if (first < kPanelTypeGroup) return TPacketRoute::MainRegistry;
  if (first == kPanelTypeGroup) return TPacketRoute::PanelTypes;
  if (first == kSmsLanguageGroup) return TPacketRoute::SmsLanguages;
  return TPacketRoute::Dropped;
}
