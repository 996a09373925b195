// The reading rules the two plan files share: the file's records paired with its header, the columns
// both plans read alike, MAC texts, channel numbers, decimal values and the keyword columns that
// ignore case and blanks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Common/System/MacAddr.h"
#include "model/PlanLoadStop.h"

class CCsvFile;

namespace plan_text {

// "*" and other texts that are no address give a zero MAC. Exactly 12 characters are six pairs
// of hexadecimal digits; 17 characters or more are up to six hexadecimal fields separated by ':',
// '.' or ','; any other length gives zero.
CMacAddr ParseMac(const std::string& text);
// Why a MacAddr text is no MAC address, in a message naming the column and the text; empty when it
// is one: exactly 12 hexadecimal digits, or six pairs of hexadecimal digits joined by ':', '.' or
// ','. ParseMac reads more than that ("5G" as 05, dashes or a missing pair as zero), which would
// match another unit, so such a row matches no unit at all.
std::string CheckMacText(const std::string& text);
// Why a TxPower text gives no value a unit can take, in a message naming the column; empty when it
// gives one. The text is read as the plans read numbers, by its leading number ("5 dBm" is 5): a
// text without one, or a number below -1 (no limit set) or above kMaxTxPowerLimit,
// has no use.
std::string CheckTxPowerText(const std::string& text);
// The messages of faulty rows as one text, a line each; a long list ends after the first few with
// how many more there are (the log has them all).
std::string JoinRowMessages(const std::vector<std::string>& messages);
constexpr size_t kRowMessagesShown = 10;

// A unit's limit is one byte and goes out as the limit plus one, so this is the largest that fits.
constexpr int kMaxTxPowerLimit = 254;

// True when the text, read as a decimal number (leading blanks and a sign allowed, reading stops
// at the first other character), is not 0.
bool IsChannelValid(const std::string& text);
// The text's leading decimal number (blanks and a sign allowed), 0 when there is none; clamped to
// the range of int.
int ReadInt(const std::string& text);
std::string Lower(std::string text);
// Lower case without blanks: "Access Point" reads as "accesspoint".
std::string Keyword(const std::string& text);
// "true" and "yes" in any case.
bool IsYes(const std::string& text);

// The load stopped at the line last read (`file` stands after it): that line and the lines with
// text still to come make the rows that were not read.
PlanLoadStop StopAtLastLine(CCsvFile& file);

// A text from the network (a unit's name, an SSID) written into a plan that a spreadsheet may open:
// one starting with = + - @ would be taken for a formula, so it gets a leading apostrophe, as the
// foreign-AP log does. Reading a plan takes that apostrophe off again, so a plan written from the
// units reads back with the units' own texts.
std::string GuardFormula(const std::string& text);
std::string UnguardFormula(const std::string& text);

// (column name, value) of one record, in column order.
using PlanField = std::pair<std::string, std::string>;
using PlanRecordSink = std::function<void(const std::vector<PlanField>& fields)>;

// Reads a plan file: its first record names the columns, and every later record, paired with them
// as far as both go, is handed to `take`. False (nothing handed on) when the file cannot be opened or,
// with `needComma`, its first line holds no comma; else true with the header in `header`, also when
// no record was read. A malformed line, or a record of more than `maxColumns` fields (header and
// record both), ends the read with the records before it, and `stop` says where; a file read to its
// end gives no stop.
bool ReadPlanFile(const std::string& path, bool needComma, size_t maxColumns, std::vector<std::string>& header,
                  PlanLoadStop& stop, const PlanRecordSink& take);

// The columns both plans read alike, into a row of either (MacAddr, UnitName, Channel, UsingDCHP,
// IPAddr, ConfigFile, FWFile, UserDfltFile, SSID): true when `name` is one of them. Empty file and
// SSID values leave the row's own; a channel counts only when it is valid.
template <typename Row>
bool ReadSharedColumn(const std::string& name, const std::string& value, Row& row) {
  if (name == "MacAddr") {
    row.macText = value;
    row.mac = ParseMac(value);
  } else if (name == "UnitName") {
    row.name = UnguardFormula(value);
  } else if (name == "Channel") {
    row.channel = IsChannelValid(value) ? value : std::string();
  } else if (name == "UsingDCHP") {
    const std::string v = Lower(value);
    if (v == "false" || v == "no") row.dhcp = false;
  } else if (name == "IPAddr") {
    row.ip = value;
  } else if (name == "ConfigFile") {
    if (!value.empty()) row.configFile = value;
  } else if (name == "FWFile") {
    if (!value.empty()) row.fwFile = value;
  } else if (name == "UserDfltFile") {
    if (!value.empty()) row.userDefaultFile = value;
  } else if (name == "SSID") {
    if (!value.empty()) row.ssid = UnguardFormula(value);
  } else {
    return false;
  }
  return true;
}

}  // namespace plan_text
