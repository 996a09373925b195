// A handle that names a unit record and outlives it. It finds the record while the record lives
// and nothing once it is freed (Clear All, an import): handles are never given twice in a run, so
// a record made later at the same address is never mistaken for it. Windows, tool sessions and
// work handed to other threads keep one of these instead of a pointer to a record; Get is for the
// model's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "model/UnitHandleTable.h"

class CAccessPoint;

class CUnitRef {
 public:
  CUnitRef() = default;
  // Names `unit` (null names nothing).
  explicit CUnitRef(const CAccessPoint* unit);
  static CUnitRef FromHandle(uint32_t handle) {
    CUnitRef ref;
    ref.m_handle = handle;
    return ref;
  }

  // The record, or null once it is gone.
  CAccessPoint* Get() const {
    return m_handle == CUnitHandleTable::kNoHandle ? nullptr : CUnitHandleTable::Global().Find(m_handle);
  }
  bool IsSet() const { return m_handle != CUnitHandleTable::kNoHandle; }
  uint32_t Handle() const { return m_handle; }
  bool operator==(const CUnitRef& other) const = default;
  // True when this names `unit`.
  bool Names(const CAccessPoint* unit) const;

 private:
  uint32_t m_handle = CUnitHandleTable::kNoHandle;
};

// The handles of `units`, in order.
std::vector<CUnitRef> RefsOf(const std::vector<CAccessPoint*>& units);
// The records the handles still find, in order; the gone ones are left out.
std::vector<CAccessPoint*> LiveUnits(const std::vector<CUnitRef>& refs);
