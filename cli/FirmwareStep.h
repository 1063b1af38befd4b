#pragma once
// One unit brought to a firmware's version, as a step of provisioning.

#include <string>

#include "cli/CliSession.h"

enum class TFirmwareStep {
  Ok,       // written; the unit runs the firmware's version now
  Skipped,  // the unit has that version already
  Failed,   // refused or broken off; problem says why
};

// Brings the unit to the firmware's version with the session's checks. The
// unit's status follows the upload (its version and generation may change).
TFirmwareStep BringFirmware(TCliSession& session, const std::string& code,
                            const TFirmware& firmware, const TUploadPermission& permission,
                            TDeviceStatus& unit, std::string& problem);
