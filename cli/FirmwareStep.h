#pragma once
// One unit brought to a firmware's version, as a step of provisioning, and
// what vx8cli says around every upload.

#include <functional>
#include <string>

#include "cli/CliSession.h"

enum class TFirmwareStep {
  Ok,       // written; the unit runs the firmware's version now
  Skipped,  // the unit has that version already
  Failed,   // refused or broken off; problem says why
};

// Whether an upload so judged and so allowed sends the firmware.
bool UploadSends(const TUploadPlan& plan, const TUploadPermission& permission);

// The line said before the firmware goes: a unit switched off or a stop during
// the upload can leave it without working firmware. thing: "device" or "unit".
std::string PowerNotice(const std::string& thing, int packets);

// What an upload stopped by Ctrl+C says once the firmware had begun to go.
std::string InterruptedUpload(const std::string& thing, const TUploadResult& result, int packets);

// Brings the unit to the firmware's version with the session's checks. The
// unit's status follows the upload (its version and generation may change).
// beforeUpload hears the power notice when the firmware is about to go.
TFirmwareStep BringFirmware(TCliSession& session, const std::string& code,
                            const TFirmware& firmware, const TUploadPermission& permission,
                            TDeviceStatus& unit, std::string& problem,
                            const std::function<void(const std::string&)>& beforeUpload = {});
