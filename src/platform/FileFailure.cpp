// A file's failing writes: counted, and told once each way.
#include "platform/FileFailure.h"

namespace platform {

CFileFailure::SNotice CFileFailure::Failed(uint64_t lost) {
  m_Lost += lost;
  if (m_bFailing) return {};
  m_bFailing = true;
  return {SNotice::kStartsFailing, 0};
}

CFileFailure::SNotice CFileFailure::Written() {
  if (!m_bFailing) return {};
  const SNotice notice{SNotice::kWorksAgain, m_Lost};
  Reset();
  return notice;
}

void CFileFailure::Reset() {
  m_bFailing = false;
  m_Lost = 0;
}

}  // namespace platform
