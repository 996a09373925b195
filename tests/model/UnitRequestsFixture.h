// The unit requests tests' bench (UnitRequestsTest.cpp, UnitRepliesTest.cpp,
// UnitTemplateAndEventRepliesTest.cpp): a reachable unit record in a document on a recording
// network, and replies built for it by hand (its handle in them, a payload length that matches).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "model/TableFixture.h"
#include "model/UnitNetFixture.h"
#include "protocol/WireBytes.h"

namespace unit_requests_test {

using doc_test::CUnitNetTest;
using doc_test::Msg;
using doc_test::ProdTestMarker;
using table_fixture::Bytes;

constexpr uint64_t kTicksPerSecond = 10'000'000;

// The reply as the unit would send it to this record: its handle at offset 8.
inline Bytes For(const CAccessPoint& unit, Bytes reply) {
  wire::Put32(reply.data(), 8, unit.GetHandle());
  return reply;
}

// A reply of `type` with `total` bytes (header included) and a payload length that matches.
inline Bytes Sized(uint8_t type, size_t total, uint16_t status = 0, uint16_t count = 0) {
  Bytes b = table_fixture::Header(type, status, 0, count);
  b.resize(total, 0);
  table_fixture::SetPayloadLength(b);
  return b;
}

inline uint32_t HandleOf(const doc_test::SentRequest& s) { return wire::Get32(s.bytes.data(), 8); }

class UnitRequestsTest : public CUnitNetTest {
 protected:
  void SetUp() override {
    CUnitNetTest::SetUp();
    unit = AddReachable(5);
    ASSERT_NE(unit, nullptr);
  }
  CAccessPoint* Reply(const Bytes& bytes, int64_t receiveElapsed = 0) {
    return Answer(*unit, For(*unit, bytes), receiveElapsed);
  }

  CAccessPoint* unit = nullptr;
};

}  // namespace unit_requests_test
