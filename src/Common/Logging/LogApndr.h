// Log appenders: the base of every destination of the logging service, and its configuration record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLogItem;

// The appender kinds as the configuration names them.
enum EApndrType : uint32_t {
  kApndrNone = 0, kApndrFile = 1, kApndrSocket = 2, kApndrList = 3, kApndrDebugger = 4,
  kApndrBrowser = 5, kApndrStdout = 6, kApndrRecordRing = 7,
};

// One appender configuration as read from the machine-wide logging keys.
class CApndrCfg {
 public:
  virtual ~CApndrCfg() = default;
  uint32_t m_Type = 0;          // 1 file, 2 socket, 3 memory list, 4 debugger, 5 browser, 6 stdout, 7 record ring
  bool m_Items = false;
  bool m_Markup = false;
  bool m_View = false;
  uint32_t m_Level = 0x1000000; // "info"
  uint32_t m_Areas = 0xFFFFFFFF;
  std::string m_Dest;
};

// The base of every appender. The virtual slots keep this order: derived kinds (the record ring
// among them) add their own after Close.
class CLogApndr {
 public:
  virtual ~CLogApndr() = default;
  virtual bool IsOpen() = 0;
  virtual void WriteText(const char* text) = 0;
  virtual void WriteBuffer(const std::vector<uint8_t>& bytes) = 0;
  // Takes the form (items, markup), the destination, the view flag, the level and the areas.
  virtual void Configure(const CApndrCfg& cfg);
  virtual bool Open() = 0;
  virtual void Flush() = 0;
  virtual void View() {}
  virtual bool Accepts(uint32_t flags) { return true; }
  virtual bool AcceptsRecord(uint32_t flags) { return false; }
  virtual bool IsRecordSink() { return false; }
  // Writes the item as a text line or as attributes, plain or as an XML element.
  virtual void WriteItem(const CLogItem& item);
  virtual void WriteTextIfOpen(const char* text) { if (IsOpen()) WriteText(text); }
  virtual void Close() = 0;

  bool ErrorSeen() const { return m_ErrorSeen; }

  static constexpr int kMarkupText = 1;
  static constexpr int kMarkupXml = 2;

 protected:
  bool m_Items = false;
  int m_Markup = kMarkupText;
  bool m_View = false;
  bool m_ViewOnError = true;
  bool m_ErrorSeen = false;
  std::string m_Dest;
  std::string m_LinePrefix;
  std::string m_LineSuffix;
  std::string m_SessionElement;
  std::string m_ItemElement;
  uint32_t m_Level = 0x1000000;
  uint32_t m_Areas = 0xFFFFFFFF;
};

// A new appender of the configuration's type, or null.
CLogApndr* CreateAppender(const CApndrCfg& cfg);
