// The per-unit commissioning dialog's transfers: what OK would send, checked before anything goes,
// the configuration transfer and the channel-only upload, each taking its turn behind the engine's
// transfer under way.
#include "commissioning/AutoCfgUpdate.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "commissioning/AutoCfgSettings.h"
#include "commissioning/AutoCfgUpdateParts.h"
#include "imaging/OverrideKey.h"
#include "imaging/UnitImage.h"
#include "model/AccessPoint.h"
#include "model/CountryChannelTable.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "operations/AddressCheck.h"
#include "operations/FirmwarePaths.h"
#include "operations/TransferEngine.h"
#include "operations/UnitNameCheck.h"
#include "ui/AppMessageBox.h"

using namespace autocfg_update;

namespace {

// A private folder of one transfer, removed with the last holder.
struct CImageFolder {
  explicit CImageFolder(std::string path) : m_Path(std::move(path)) {}
  ~CImageFolder() { RemoveTransferFolder(m_Path); }
  CImageFolder(const CImageFolder&) = delete;
  CImageFolder& operator=(const CImageFolder&) = delete;
  std::string m_Path;
};

// Why the channel field's `text` cannot go to `unit` as a channel-only override ("" when it can);
// `channel` gets the number. "N/A" (the unit takes no override), an empty field and 0 name no channel
// to send. A unit of a country the table knows is sent only a channel it may take
// (CAccessPoint::TakesChannel). Of a unit that reports no country the table knows nothing says which
// channels it may use, and the override is built here with the channel as typed, so it takes it.
std::string ChannelOnlyProblem(const CAccessPoint& unit, const std::string& text, int& channel) {
  channel = 0;
  if (text == "N/A") return "Channel: this unit does not take a channel override.";
  const bool digits = !text.empty() && text.size() <= 3 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!text.empty() && !digits) return "Channel: \"" + text + "\" is not a channel number.";
  const int number = text.empty() ? 0 : std::atoi(text.c_str());
  if (number == 0) return "Channel: enter the channel to send (0 or an empty field sends none).";
  if (CCountryChannelTable::BuiltIn().IsCountryKnown(unit.m_countryCode)) {
    if (const std::string why = unit.ChannelRefusal(static_cast<uint32_t>(number)); !why.empty()) {
      return "Channel: " + why + ".";
    }
  }
  channel = number;
  return std::string();
}

}  // namespace

bool CAutoCfgUpdate::QueueTurn(CAccessPoint& unit,
                               std::function<void(CAccessPoint& unit, const CounterTake& take)> start) {
  const auto e = Engine();
  if (!e) return false;
  SetBusy(true);
  const uint64_t turn = ++m_turn;
  const QPointer<CAutoCfgUpdate> self(this);
  std::string why;
  const bool queued = e->QueueDialogTransfer(
      unit,
      [self, turn, start = std::move(start)](CAccessPoint& u, const CounterTake& take) {
        if (!self.isNull() && turn == self->m_turn) start(u, take);
      },
      [self, turn] {
        // Commissioning was switched off (or the units went) before the turn came.
        if (self.isNull() || turn != self->m_turn) return;
        self->AddLog("Auto Commissioning was switched off before this unit's turn: nothing was sent.");
        self->TransferEnded(0, std::string());
      },
      why);
  if (!queued) {
    SetBusy(false);
    AddLog(why);
    AppMessageBox(why, "Warning");
    return false;
  }
  if (m_busy && !m_control && e->IsDialogWaiting(unit)) {
    AddLog("The transfer starts once the one under way has ended: it waits behind " + e->UnderWayLabel() + ".");
  }
  return true;
}

void CAutoCfgUpdate::Started(uint64_t turn, const TransferControlPtr& control) {
  // A result that came at once has ended the turn already.
  if (turn == m_turn && m_busy) m_control = control;
}

bool CAutoCfgUpdate::TransferEnded(int ok, const std::string& result) {
  const bool cancelTook = m_control && m_control->IsCancelled();
  SetBusy(false);
  if (!m_cancelWhenEnded) return true;
  m_cancelWhenEnded = false;
  if (ok == 0 && cancelTook) {
    AddLog("Abort Commissioning on Device!!");
  } else {
    // The Cancel came too late to stop it: the unit has what the transfer gave it (or not).
    AddLog(std::string("The transfer had ended before Cancel: it ") + (ok != 0 ? "succeeded" : "failed") + " - " +
           result);
  }
  done(QDialog::Rejected);
  return false;
}

bool CAutoCfgUpdate::Refuse(const std::string& text) {
  AddLog(text);
  AppMessageBox(text, "Error");
  return false;
}

bool CAutoCfgUpdate::NameAccepted(const CAccessPoint& unit, bool generated) {
  if (generated) {
    const auto e = Engine();
    const CounterTake proposal = e ? e->ProposeCounters(unit) : CounterTake();
    return proposal.nameRefusal.empty() || Refuse(proposal.nameRefusal);
  }
  const std::string problem = UnitNameProblem(m_name, "name");
  return problem.empty() || Refuse(problem);
}

bool CAutoCfgUpdate::AddressAccepted(CAccessPoint& unit, bool typed) {
  if (!typed) {
    // The counters' next address: one the numbering cannot give is refused now (and again at the
    // unit's turn, when the counters may have moved).
    const auto e = Engine();
    const CounterTake proposal = e ? e->ProposeCounters(unit) : CounterTake();
    return proposal.refusal.empty() || Refuse(proposal.refusal);
  }
  CIpAddr address;
  if (!ParseTypedIpv4(m_address, address)) return Refuse(BadAddressText("IP address", m_address));
  m_address = address.ToString();
  const CHostIntf* first = unit.GetFirstInterface();
  // No mask: the dialog sets none, and the configuration may bring another than the unit's own.
  AddressReport report;
  report.Add(CheckUnitHost(address, CIpAddr()));
  if (address != unit.GetIp()) {
    report.Add(CheckAddressHeld(address, first != nullptr ? first->GetMac() : CMacAddr(), KnownUnitAddresses(unit)));
  }
  for (const std::string& refusal : report.refusals) AddLog(refusal);
  return ConfirmAddressReport(report);
}

void CAutoCfgUpdate::OnOK() {
  if (m_busy || m_rebootWait) return;  // its transfer waits, is under way, or is over
  ReadControls();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  // What cannot be right is refused here, before anything is sent; the window stays open.
  ConfigTransferRequest request;
  request.m_Unit = unit;
  request.m_Owner = m_settings ? static_cast<QObject*>(m_settings.data()) : static_cast<QObject*>(this);
  request.m_Flags = m_opts.m_options;
  if (m_channel != "N/A") {
    // The channel goes as typed: the transfer leaves out one the unit cannot take, and says so in
    // the log.
    request.m_Flags = m_channel.empty() ? static_cast<uint16_t>(request.m_Flags & ~kTransferChannelOverride)
                                        : static_cast<uint16_t>(request.m_Flags | kTransferChannelOverride);
    request.m_Channel = m_channel;
  }
  const bool accessPoint = m_apRadio->isChecked();
  if ((request.m_Flags & (accessPoint ? kTransferFirmwareMaster : kTransferFirmware)) != 0 && !m_firmware.empty()) {
    // The firmware goes with the configuration: the file named now must be a firmware image. With
    // none named the transfer goes, and the image build tells the failure.
    if (const std::string problem = FirmwareImageProblem(m_firmware); !problem.empty()) {
      Refuse(problem);
      return;
    }
  }
  request.m_Password = m_password;
  request.m_ConfigFile = m_config;
  request.m_FirmwareFile = m_firmware;
  if (m_ud) request.m_OverrideFlags |= 2;
  if (m_su) request.m_OverrideFlags |= 4;
  if (m_nd) request.m_OverrideFlags |= 8;
  request.m_Role = accessPoint ? kTransferRoleMaster : kTransferRoleUnit;
  const bool keepName = m_opts.Has(kAutoCfgKeepConfigName);
  const bool autoName = !keepName && m_opts.Has(kAutoCfgAutoName);
  const bool nameTyped = m_name != m_shownName;
  const bool addressTyped = m_address != m_shownAddress;
  // A name the unit gave itself goes back as it came; a generated or typed one is checked.
  if ((autoName || nameTyped) && !keepName && !NameAccepted(*unit, autoName && !nameTyped)) return;
  if ((request.m_Flags & kTransferDhcp) == 0 && !AddressAccepted(*unit, addressTyped)) return;
  const std::string typedName = m_name;
  const std::string typedAddress = m_address;
  const uint64_t turn = m_turn + 1;
  // At the dialog's turn: the name and address the counters give then, unless typed over.
  QueueTurn(*unit, [this, request, keepName, autoName, nameTyped, addressTyped, typedName, typedAddress, turn](
                       CAccessPoint& u, const CounterTake& take) mutable {
    // The counters moved while the unit waited, onto a name or address they cannot give.
    const std::string refused = autoName && !nameTyped && !take.nameRefusal.empty() ? take.nameRefusal
                                 : take.addressGiven && !addressTyped             ? take.refusal
                                                                                  : std::string();
    if (!refused.empty()) {
      SetBusy(false);
      Refuse(refused);
      return;
    }
    request.m_Unit = &u;
    request.m_Name = keepName ? std::string() : (autoName && !nameTyped ? take.name : typedName);
    request.m_IpAddress = take.addressGiven && !addressTyped ? take.address : typedAddress;
    if (!keepName && autoName && !nameTyped) m_name = take.name;
    if (take.addressGiven && !addressTyped) m_address = take.address;
    if ((autoName && !nameTyped && take.name != m_shownName) ||
        (take.addressGiven && !addressTyped && take.address != m_shownAddress)) {
      AddLog("The counters moved while this unit waited for its turn: it gets " + m_name + " (" + m_address + ").");
    }
    m_shownName = m_name;
    m_shownAddress = m_address;
    ShowValues();
    const auto e = Engine();
    if (!e) return;
    const TransferControlPtr control =
        e->StartDialogTransfer(u, request, take, [this, self = QPointer<CAutoCfgUpdate>(this), turn](
                                                           int sent, const std::string& result) {
          if (self.isNull() || turn != m_turn) return;
          if (sent != 0) ShowValues();
          if (!TransferEnded(sent, result)) return;
          AddLog("Please wait 45 seconds for Unit to reboot!!");
          if (m_rebootWaitMs <= 0) {
            done(QDialog::Accepted);
            return;
          }
          // The window stays responsive while the unit restarts; nothing more is started meanwhile.
          m_rebootWait = true;
          m_okButton->setEnabled(false);
          m_channelOnlyButton->setEnabled(false);
          QTimer::singleShot(m_rebootWaitMs, this, [this] {
            m_rebootWait = false;
            done(QDialog::Accepted);
          });
        });
    Started(turn, control);
  });
}

void CAutoCfgUpdate::OnChannelOnly() {
  if (m_control || m_rebootWait) return;
  ReadControls();
  CAccessPoint* unit = Unit();
  if (unit == nullptr) return;
  // The channel the technician sees in the dialog's channel field; an override without a channel the
  // unit may use is never built.
  const std::string channel = S(m_channelEdit->text());
  int number = 0;
  if (const std::string problem = ChannelOnlyProblem(*unit, channel, number); !problem.empty()) {
    Refuse(problem);
    return;
  }
  AddLog("Starting to update channel config.");
  AddLog("Settings -");
  AddLog("   channel - " + channel);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", number);
  AddLog(std::string("   Channel Override - 0x") + hex);
  // Built in a private folder of its own; the process's folder stays where it is.
  const std::string folder = MakePrivateTransferFolder();
  const std::string path = folder + "/apfiletmp.img";
  const std::string completed =
      "Completed Configuration Update Attempt on Device " + m_name + " (" + UnitMacText(*unit) + ")";
  std::string message;
  // The unit reads the override's channel in hexadecimal, as every transfer writes it.
  char hexChannel[16] = "";
  std::snprintf(hexChannel, sizeof hexChannel, "%x", static_cast<unsigned>(number));
  if (folder.empty() ||
      !CreateOverrideImage(message, static_cast<uint8_t>(unit->GetHardwareClass()), path, std::string(), hexChannel,
                           std::string(), 0, ReadOverrideKey())) {
    AddLog("FTP returned Error : " + message);
    if (!folder.empty()) RemoveTransferFolder(folder);
    AddLog(completed);
    ShowValues();
    return;
  }
  AddLog("Start FTP to Device. File - apfiletmp.img");
  // The upload takes its turn behind the engine's transfer under way; the image's folder goes once
  // its result is taken or dropped (the dialog went first, or the turn never came).
  const auto image = std::make_shared<CImageFolder>(folder);
  const uint64_t turn = m_turn + 1;
  const std::string password = m_password;
  QueueTurn(*unit, [this, image, path, password, completed, turn](CAccessPoint& u, const CounterTake&) {
    const auto e = Engine();
    if (!e) return;
    const TransferControlPtr control = e->StartDialogUpload(
        u, path, password,
        [this, self = QPointer<CAutoCfgUpdate>(this), image, completed, turn](int uploaded, const std::string& result) {
          if (self.isNull() || turn != m_turn) return;
          if (uploaded == 1) {
            AddLog(result);
          } else {
            AddLog("FTP returned Error : " + result);
          }
          AddLog(completed);
          ShowValues();
          TransferEnded(uploaded, result);
        });
    Started(turn, control);
  });
}
