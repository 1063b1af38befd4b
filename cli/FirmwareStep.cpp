/*
 * Decides whether an upload will send firmware, composes the power and interruption messages, and
 * runs one unit's upload through the CLI session. The order is: stop check, plan, power notice,
 * flash, then classification of the outcome.
 */
#include "cli/FirmwareStep.h"

bool UploadSends(const TUploadPlan& plan, const TUploadPermission& permission) {
  // Upgrade always sends and Same never does; Downgrade and OtherGeneration send only with the
  // matching permission. The final return covers values outside the enumerators.
  switch (plan.Check) {
    case TUploadCheck::Upgrade:
      return true;
    case TUploadCheck::Same:
      return false;
    case TUploadCheck::Downgrade:
      return permission.Downgrade;
    case TUploadCheck::OtherGeneration:
      return permission.GenerationChange;
  }
  return false;
}

std::string PowerNotice(const std::string& thing, int packets) {
  return "The " + thing + " must stay powered and connected until the upload ends (about " +
         std::to_string(UploadSecondsAt9600(packets)) + " s): stopping it can leave the " + thing +
         " without working firmware.";
}

std::string InterruptedUpload(const std::string& thing, const TUploadResult& result, int packets) {
  return "firmware upload: interrupted after " + std::to_string(result.Packets) + " of " +
         std::to_string(packets) + " packets: the " + thing +
         " may be left without working firmware; keep it powered and upload the firmware again";
}

TFirmwareStep BringFirmware(TCliSession& session, const std::string& code,
                            const TFirmware& firmware, const TUploadPermission& permission,
                            TDeviceStatus& unit, std::string& problem,
                            const std::function<void(const std::string&)>& beforeUpload) {
  // A stop that came before the upload stops it before anything goes.
  if (gInterrupted) {
    problem = "firmware upload: interrupted; nothing was written";
    return TFirmwareStep::Failed;
  }
  // Whether firmware will actually go is worked out before flashing. The power notice is heard
  // only then, and only then does a stop report packet counts.
  const bool sends = UploadSends(session.Device().PlanUpload(firmware), permission);
  if (sends && beforeUpload) beforeUpload(PowerNotice("unit", firmware.Count()));
  TUploadResult result;
  const TExitStatus status = session.Flash(code, firmware, permission, nullptr, result);
  if (status != ExitOk) {
    // An interrupt when nothing was to be sent falls back to the session's own problem text.
    problem = status == ExitInterrupted && sends
                  ? InterruptedUpload("unit", result, firmware.Count())
                  : session.Problem();
    return TFirmwareStep::Failed;
  }
  // Unit is left as it was when the version already matched.
  if (result.Unchanged) return TFirmwareStep::Skipped;
  // Settings follow the generation the unit runs now. A unit that did not
  // take the firmware failed above, as the session judged it.
  unit = session.Device().Identity();
  return TFirmwareStep::Ok;
}
