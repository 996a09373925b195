// A radio path a unit hears: a line from its node to the node of an access point in its scan list
// that it could use instead of its parent, as wide as that signal is strong.
#pragma once

#include <cstdint>

#include "model/RefCounter.h"
#include "model/ScanEntry.h"

class CGraphics;
class CNode;

class CRoute {
 public:
  CRoute(CNode* node, CNode* peer, CScanEntry* entry);
  virtual ~CRoute() = default;
  virtual void Draw(CGraphics& graphics) const;

  CNode* m_node;  // not owned
  CNode* m_peer;  // not owned
  CRefPtr<CScanEntry> m_entry;  // kept while the route lives, whatever refills the table
  int8_t m_signal;              // the entry's last RSSI
};
