#include "cli/FirmwareStep.h"

TFirmwareStep BringFirmware(TCliSession& session, const std::string& code,
                            const TFirmware& firmware, const TUploadPermission& permission,
                            TDeviceStatus& unit, std::string& problem) {
  TUploadResult result;
  const TExitStatus status = session.Flash(code, firmware, permission, nullptr, result);
  if (status != ExitOk) {
    problem = session.Problem();
    return TFirmwareStep::Failed;
  }
  if (result.Unchanged) return TFirmwareStep::Skipped;
  // Settings follow the generation the unit runs now.
  unit = session.Device().Identity();
  if (result.After != ShownVersion(firmware.Version())) {
    problem = "the firmware was written, but the unit reports " +
              (result.After.empty() ? std::string("no version") : result.After);
    return TFirmwareStep::Failed;
  }
  return TFirmwareStep::Ok;
}
