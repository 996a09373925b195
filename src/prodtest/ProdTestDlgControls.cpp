// The production test window's controls and its unit list: what the three radios report of each
// other, one row per unit and per entry of the master.
#include "prodtest/ProdTestDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/AccessPoint.h"
#include "model/AddrEntry.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "prodtest/ProdTestDlgParts.h"

using namespace prod_test_dlg;

namespace {

constexpr int kColumnUnits = 57;           // column widths are in 57ths of the list's width

const char* const kColumns[CProdTestDlg::kColumnCount] = {"AP Name",    "MAC",   "Mode",   "Channel",
                                                          "Signal",     "Assoc Node", "Unadj RSSI", "Noise",
                                                          "Rssi A",     "Rssi B", "Rssi C"};
const int kColumnWidths[CProdTestDlg::kColumnCount] = {7, 10, 6, 4, 4, 8, 4, 4, 4, 4, 4};

}  // namespace

// ---- the controls ----

void CProdTestDlg::BuildControls() {
  QFont font("Courier", kFontPoints);
  font.setStyleHint(QFont::TypeWriter);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  m_pList = new QTreeWidget(this);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setColumnCount(kColumnCount);
  QStringList headers;
  for (const char* column : kColumns) headers << column;
  m_pList->setHeaderLabels(headers);
  m_pList->setMinimumSize(900, 130);
  for (int c = 0; c < kColumnCount; ++c) m_pList->setColumnWidth(c, m_pList->minimumWidth() * kColumnWidths[c] / kColumnUnits);
  layout->addWidget(m_pList);

  m_pLogView = new QTextEdit(this);
  m_pLogView->setReadOnly(true);
  m_pLogView->setMinimumHeight(300);
  layout->addWidget(m_pLogView, 1);

  const auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setAutoDefault(false);
    m_Buttons[id] = b;
    return b;
  };
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(new QLabel("Log file", this));
  m_pLogPath = new QLineEdit(QString::fromStdString(m_LogPath), this);
  m_pLogPath->setReadOnly(true);
  logRow->addWidget(m_pLogPath, 1);
  m_pSaveLog = new QCheckBox("Save log", this);
  m_pSaveLog->setChecked(m_bSaveLog);
  logRow->addWidget(m_pSaveLog);
  logRow->addWidget(button(kIdChooseLog, "Log File..."));
  logRow->addWidget(button(kIdSaveLogNow, "Save Log"));
  logRow->addWidget(button(kIdAddNote, "Add Note"));
  layout->addLayout(logRow);

  auto* commandRow = new QHBoxLayout;
  commandRow->addWidget(button(kIdStart, "Start"));
  commandRow->addWidget(button(kIdStop, "Stop"));
  m_pChannel = new QComboBox(this);
  const auto addChannels = [this](int first, int last, int step) {
    for (int channel = first; channel <= last; channel += step) m_pChannel->addItem(QString::number(channel), channel);
  };
  addChannels(1, 11, 1);
  addChannels(40, 64, 4);
  addChannels(100, 140, 4);
  addChannels(149, 165, 4);
  commandRow->addWidget(m_pChannel);
  commandRow->addWidget(button(kIdSetChannel, "Set Channel"));
  commandRow->addWidget(button(kIdRecordFile, "Record File..."));
  commandRow->addWidget(button(kIdCalibrate, "Calibrate"));
  commandRow->addWidget(button(kIdSettings, "Settings"));
  commandRow->addWidget(button(kIdHistory, "History"));
  commandRow->addStretch(1);
  commandRow->addWidget(button(kIdClose, "Close"));
  QPushButton* ok = button(0, "OK");
  m_Buttons.erase(0);
  commandRow->addWidget(ok);
  layout->addLayout(commandRow);

  connect(GetButton(kIdStart), &QPushButton::clicked, this, [this] { OnStartTest(); });
  connect(GetButton(kIdStop), &QPushButton::clicked, this, [this] { OnStopTest(); });
  connect(GetButton(kIdSetChannel), &QPushButton::clicked, this, [this] { OnSetChannel(); });
  connect(GetButton(kIdRecordFile), &QPushButton::clicked, this, [this] { OnChooseRecordFile(); });
  connect(GetButton(kIdCalibrate), &QPushButton::clicked, this, [this] { OnCalibrate(); });
  connect(GetButton(kIdSettings), &QPushButton::clicked, this, [this] { OnSettings(); });
  connect(GetButton(kIdHistory), &QPushButton::clicked, this, [this] { OnShowHistory(); });
  connect(GetButton(kIdChooseLog), &QPushButton::clicked, this, [this] { OnChooseLogFile(); });
  connect(GetButton(kIdSaveLogNow), &QPushButton::clicked, this, [this] { OnSaveLog(); });
  connect(GetButton(kIdAddNote), &QPushButton::clicked, this, [this] { OnAddNote(); });
  connect(GetButton(kIdClose), &QPushButton::clicked, this, [this] { OnClose(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pSaveLog, &QCheckBox::clicked, this, [this] { OnToggleSaveLog(); });
}

// ---- the unit list ----

void CProdTestDlg::InsertUnitRow(CAccessPoint* unit, const CAddrEntry* entry) {
  auto* item = new QTreeWidgetItem(m_pList);
  for (int c = 0; c < kColumnCount; ++c) item->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
  if (unit == nullptr) {
    for (int c = 0; c < 5; ++c) item->setText(c, "-");
  }
  UpdateUnitRow(m_pList->topLevelItemCount() - 1, unit, entry);
}

void CProdTestDlg::UpdateUnitRow(int row, CAccessPoint* unit, const CAddrEntry* entry) {
  QTreeWidgetItem* item = m_pList->topLevelItem(row);
  if (item == nullptr) return;
  if (unit != nullptr) {
    item->setText(0, QString::fromStdString(unit->GetName()));
    item->setText(1, QString::fromStdString(ColonMac(unit)));
    item->setText(2, QString::fromStdString(unit->GetModeText()));
    item->setText(3, QString::number(unit->m_channel));
    item->setText(4, unit->IsChildMode() ? QString::number(unit->GetRssiDbm()) : QString());
  }
  if (entry != nullptr) {
    const CAccessPoint* seen = entry->GetAccessPoint();
    item->setText(5, seen != nullptr ? QString::fromStdString(seen->GetDisplayName()) : QString());
    item->setText(6, QString::number(static_cast<int8_t>(entry->m_tlv15)));
    item->setText(7, QString::number(static_cast<int8_t>(entry->m_tlv16)));
    item->setText(8, QString::number(entry->m_tlv59));
    item->setText(9, QString::number(entry->m_tlv60));
    item->setText(10, QString::number(entry->m_tlv61));
  }
}

void CProdTestDlg::RefreshUnitList() {
  if (m_pList == nullptr || m_bReleased || !UnitsLive()) return;
  CAccessPoint* master = Unit(EProdUnit::kMaster);
  CAccessPoint* const others[] = {Unit(EProdUnit::kReference), Unit(EProdUnit::kUut)};
  if (m_pList->topLevelItemCount() != 4) {
    m_pList->clear();
    m_RowUnits = {};
    size_t made = 0;
    master->m_addrTable.ForEach([&](CAddrEntry& entry) {
      CAccessPoint* seen = entry.GetAccessPoint();
      if (made >= m_RowUnits.size() || seen == nullptr) return;
      m_RowUnits[made] = CUnitRef(seen);
      InsertUnitRow(made == 0 ? master : nullptr, &entry);
      ++made;
    });
    for (CAccessPoint* unit : others) {
      bool any = false;
      unit->m_addrTable.ForEach([&](CAddrEntry& entry) {
        if (entry.GetAccessPoint() != master) return;
        InsertUnitRow(unit, &entry);
        any = true;
      });
      if (!any) InsertUnitRow(unit, nullptr);
    }
    return;
  }
  for (int row = 0; row < 2; ++row) {
    bool found = false;
    master->m_addrTable.ForEach([&](CAddrEntry& entry) {
      if (found || !m_RowUnits[row].Names(entry.GetAccessPoint())) return;
      UpdateUnitRow(row, row == 0 ? master : nullptr, &entry);
      found = true;
    });
    if (!found && row == 0) UpdateUnitRow(row, master, nullptr);
  }
  int row = 2;
  for (CAccessPoint* unit : others) {
    bool found = false;
    unit->m_addrTable.ForEach([&](CAddrEntry& entry) {
      if (found || entry.GetAccessPoint() != master) return;
      UpdateUnitRow(row, unit, &entry);
      found = true;
    });
    if (!found) UpdateUnitRow(row, unit, nullptr);
    ++row;
  }
}
