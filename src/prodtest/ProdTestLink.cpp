// Handing the production test's replies on to its window.
#include "prodtest/ProdTestLink.h"

std::shared_ptr<CProdTestLink> CProdTestLink::Create(Poster post) {
  return std::shared_ptr<CProdTestLink>(new CProdTestLink(std::move(post)));
}

void CProdTestLink::Attach(ProdTestEvents events, const CUnitRef& master, const CUnitRef& uut,
                           const CUnitRef& reference) {
  m_Events = std::move(events);
  m_Units = {master, uut, reference};
  ++m_Generation;
  m_Attached = true;
}

void CProdTestLink::Detach() {
  m_Units = {};
  m_Events = ProdTestEvents{};
  ++m_Generation;
  m_Attached = false;
}

bool CProdTestLink::IsAttached(const CAccessPoint& unit) const {
  if (!m_Attached) return false;
  for (const CUnitRef& attached : m_Units) {
    if (attached.Names(&unit)) return true;
  }
  return false;
}

void CProdTestLink::Forward(const CAccessPoint& unit, std::function<void(const ProdTestEvents&, EProdUnit)> deliver) {
  if (!m_Attached) return;
  size_t index = 0;
  while (index < m_Units.size() && !m_Units[index].Names(&unit)) ++index;
  if (index == m_Units.size()) return;
  const auto which = static_cast<EProdUnit>(index);
  const uint64_t generation = m_Generation;
  std::weak_ptr<CProdTestLink> weak = weak_from_this();
  m_Post([weak, generation, which, deliver = std::move(deliver)] {
    const std::shared_ptr<CProdTestLink> link = weak.lock();
    // Meant for a test that has since closed or been replaced.
    if (!link || !link->m_Attached || link->m_Generation != generation) return;
    // A copy: the event may end the test, which detaches the link.
    const ProdTestEvents events = link->m_Events;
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
