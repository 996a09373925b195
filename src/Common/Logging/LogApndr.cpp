// The appender base: configuration and the text or XML form of one item; and the kind factory.
#include "Common/Logging/LogApndr.h"

#include <string_view>

#include "Common/Logging/LogBuf.h"
#include "Common/Logging/LogDbg.h"
#include "Common/Logging/LogFile.h"
#include "Common/Logging/LogItem.h"
#include "Common/Logging/LogSock.h"
#include "Common/Logging/LogStdout.h"
#include "Common/Logging/LogVezazez.h"
#include "Common/Logging/Logging.h"

namespace {

constexpr int64_t kMaxIndent = 64;  // depth differences are tiny; this only guards odd records

// Appends a value for an XML attribute. '&' and '"' become blanks, as they always have in these
// logs; '<' and '>' are escaped, and bytes XML cannot carry as they are (controls, and anything
// above ASCII in a us-ascii document) become blanks or character references, so the file stays
// well-formed.
void AppendXmlValue(std::string& out, std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '&' || c == '"' || c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c >= 0x80) {
      out += "&#";
      out += std::to_string(c);
      out += ';';
    } else {
      out += ch;
    }
  }
}

void AppendAttribute(std::string& out, const char* name, std::string_view value) {
  out += name;
  out += "=\"";
  AppendXmlValue(out, value);
  out += "\" ";
}

void AppendAttribute(std::string& out, const char* name, int32_t value) {
  AppendAttribute(out, name, std::to_string(value));
}

constexpr size_t kThreadTagSize = 12;  // "(0x" eight hex digits ")"

// "(0x%08x)" of a thread id, without a printf per line.
void AppendThreadTag(std::string& out, uint32_t threadId) {
  static constexpr char kHex[] = "0123456789abcdef";
  char tag[kThreadTagSize] = {'(', '0', 'x'};
  for (int i = 0; i < 8; ++i) tag[3 + i] = kHex[(threadId >> (28 - 4 * i)) & 0xF];
  tag[11] = ')';
  out.append(tag, kThreadTagSize);
}

std::string_view ItemText(const CLogItem& item) {
  return item.m_pszMsg != nullptr ? std::string_view(item.m_pszMsg, item.m_MsgLen) : std::string_view();
}

}  // namespace

void CLogApndr::Configure(const CApndrCfg& cfg) {
  m_Items = cfg.m_Items;
  if (cfg.m_Markup) {
    m_Markup = kMarkupXml;
    m_SessionElement = "session";
    m_ItemElement = "item";
    m_LinePrefix = "string=\"";  // a plain line becomes the value of the attribute "string"
    m_LineSuffix = "\" ";
  } else {
    m_Markup = kMarkupText;
    m_SessionElement.clear();
    m_ItemElement.clear();
    m_LinePrefix.clear();
    m_LineSuffix = "\n";
  }
  m_Dest = cfg.m_Dest;
  m_View = cfg.m_View;
  m_Level = cfg.m_Level;
  m_Areas = cfg.m_Areas;
}

void CLogApndr::WriteItem(const CLogItem& item) {
  if (!IsOpen()) return;
  const int level = item.LevelIndex();
  if (level == kLogError || level == kLogFatal) m_ErrorSeen = true;

  const bool xml = m_Markup == kMarkupXml;
  std::string out;
  if (xml) {
    out += '<';
    out += m_ItemElement;
    out += ' ';
  }

  if (!m_Items) {
    if (item.m_pszMsg != nullptr) {
      // The line: who logged it when not the main thread, the indentation, the text. Plain text
      // goes straight into the output; only XML needs the line apart, to escape it.
      std::string line;
      std::string& to = xml ? line : out;
      if (!xml) {
        out.reserve(m_LinePrefix.size() + kThreadTagSize + static_cast<size_t>(kMaxIndent) + item.m_MsgLen +
                    m_LineSuffix.size());
        out += m_LinePrefix;
      }
      CLogging* log = CLogging::Instance();
      const CLogThreadInfo* info = log != nullptr ? log->GetThreadInfo(item.m_ThreadId) : nullptr;
      if (log != nullptr && !log->IsCreatingThread(item.m_ThreadId)) {
        if (info != nullptr && info->m_pszName != nullptr) {
          to += '(';
          to += info->m_pszName;
          to += ')';
        } else {
          AppendThreadTag(to, item.m_ThreadId);
        }
      }
      const int64_t lowest = info != nullptr ? info->m_LowestDepth : -1;
      int64_t indent = static_cast<int64_t>(item.m_Depth) - lowest;
      if (indent < 0) indent = 0;
      if (indent > kMaxIndent) indent = kMaxIndent;
      to.append(static_cast<size_t>(indent), ' ');
      to += ItemText(item);

      if (xml) {
        out += m_LinePrefix;
        AppendXmlValue(out, line);
      }
      out += m_LineSuffix;
    }
  } else if (xml) {
    // Attribute form exists only in XML: items on with markup off writes nothing at all.
    AppendAttribute(out, "level", LogLevelName(item.m_Flags));
    AppendAttribute(out, "component", static_cast<int32_t>(item.m_Component));
    AppendAttribute(out, "file",
                    item.m_pszFile != nullptr ? std::string_view(item.m_pszFile, item.m_FileLen)
                                              : std::string_view());
    AppendAttribute(out, "fileline", item.m_Line);
    AppendAttribute(out, "thread", static_cast<int32_t>(item.m_ThreadId));
    AppendAttribute(out, "time", static_cast<int32_t>(item.m_Time));
    AppendAttribute(out, "depth", item.m_Depth);
    if (item.m_pszMsg != nullptr) AppendAttribute(out, "string", ItemText(item));
  }

  if (xml) out += "/>\n";
  if (!out.empty()) WriteText(out.c_str());
}

CLogApndr* CreateAppender(const CApndrCfg& cfg) {
  switch (cfg.m_Type) {
    case kApndrFile: return new CLogFile;
    case kApndrSocket: return new CLogSock;
    case kApndrList: return new CLogBuf;
    case kApndrDebugger: return new CLogDbg;
    case kApndrBrowser: return new CLogVezazez;
    case kApndrStdout: return new CLogStdout;
    default: return nullptr;
  }
}
