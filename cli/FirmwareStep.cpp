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
  // Settings follow the generation the unit runs now. A unit that did not
  // take the firmware failed above, as the session judged it.
  unit = session.Device().Identity();
  return TFirmwareStep::Ok;
}
