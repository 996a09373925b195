// Handing the production test's replies from the polling thread to its run.
#include "prodtest/ProdTestLink.h"

std::shared_ptr<CProdTestLink> CProdTestLink::Create(Poster post) {
  return std::shared_ptr<CProdTestLink>(new CProdTestLink(std::move(post)));
}

void CProdTestLink::Attach(ProdTestEvents events, const CAccessPoint* master, const CAccessPoint* uut,
                           const CAccessPoint* reference) {
  std::lock_guard<std::mutex> hold(m_Lock);
  m_Events = std::move(events);
  m_Units = {master, uut, reference};
  ++m_Generation;
  m_Attached = true;
}

void CProdTestLink::Detach() {
  std::lock_guard<std::mutex> hold(m_Lock);
  m_Units = {};
  m_Events = ProdTestEvents{};
  ++m_Generation;
  m_Attached = false;
}

bool CProdTestLink::IsAttached(const CAccessPoint& unit) const {
  std::lock_guard<std::mutex> hold(m_Lock);
  for (const CAccessPoint* attached : m_Units) {
    if (attached == &unit) return true;
  }
  return false;
}

void CProdTestLink::Forward(const CAccessPoint& unit, std::function<void(const ProdTestEvents&, EProdUnit)> deliver) {
  uint64_t generation = 0;
  EProdUnit which = EProdUnit::kMaster;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!m_Attached) return;
    size_t index = 0;
    while (index < m_Units.size() && m_Units[index] != &unit) ++index;
    if (index == m_Units.size()) return;
    which = static_cast<EProdUnit>(index);
    generation = m_Generation;
  }
  std::weak_ptr<CProdTestLink> weak = weak_from_this();
  m_Post([weak, generation, which, deliver = std::move(deliver)] {
    const std::shared_ptr<CProdTestLink> link = weak.lock();
    if (!link) return;
    ProdTestEvents events;
    {
      std::lock_guard<std::mutex> hold(link->m_Lock);
      // Meant for a test that has since closed or been replaced.
      if (!link->m_Attached || link->m_Generation != generation) return;
      events = link->m_Events;
    }
    deliver(events, which);
  });
}

void CProdTestLink::UnitUpdate(const CAccessPoint& unit) {
  Forward(unit, [](const ProdTestEvents& e, EProdUnit which) {
    if (e.unitUpdate) e.unitUpdate(which);
  });
}

void CProdTestLink::PingResponse(const CAccessPoint& unit, uint32_t sequence) {
  Forward(unit, [sequence](const ProdTestEvents& e, EProdUnit which) {
    if (e.pingResponse) e.pingResponse(which, sequence);
  });
}

void CProdTestLink::ChannelChanged(const CAccessPoint& unit, uint16_t status) {
  Forward(unit, [status](const ProdTestEvents& e, EProdUnit which) {
    if (e.channelChanged) e.channelChanged(which, status);
  });
}
