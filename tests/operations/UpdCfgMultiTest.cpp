// The many-unit configuration-update dialog, offscreen: its list commands and its run in hop order,
// with the transfers kept by a fake.
#include <gtest/gtest.h>

#include "UpdCfgFixture.h"
#include "network/IpInterface.h"
#include "network/MySocket.h"

namespace {

using namespace upd_cfg_fixture;

TEST_F(UpdCfgTest, ManyUnitsRunFurthestFirstAndCountOnlySuccesses) {
  std::vector<CAccessPoint*> picked = {Unit(1, 2, 1), Unit(3, 2, 3), Unit(2, 2, 2)};
  ConfigUpdateRunners run;
  int successes = -1;
  std::string log;
  run.m_Many = [&](CUpdCfgMulti& dialog) {
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(0).toStdString(), "ap3");
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(6).toStdString(), "3");
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(2).toStdString(), "No");
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(9).toStdString(), "33");
    Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), ConfigImage(2));
    Type(dialog.Edit(CUpdCfgMulti::kIdPassword), "pw");
    dialog.Check(CUpdCfgMulti::kIdLearnNameNumber)->click();
    dialog.OnStart();
    EXPECT_TRUE(WaitRun(dialog));
    successes = dialog.LastSuccesses();
    log = dialog.LogText();
    return 0;
  };
  EXPECT_EQ(ConfigUpdateOperation(picked, env, run), 1);
  EXPECT_EQ(successes, 3);
  ASSERT_EQ(env.requests.size(), 3u);
  EXPECT_EQ(env.names, (std::vector<std::string>{"ap3", "ap2", "ap1"}));
  for (const ConfigTransferRequest& r : env.requests) {
    EXPECT_TRUE(r.m_Name.empty());  // learning the name number: no names, though the list shows them
    EXPECT_EQ(r.m_Channel, std::to_string(30 + (r.m_Unit.Get()->GetName()[2] - '0')));
    EXPECT_EQ(r.m_Password, "pw");
  }
  EXPECT_EQ(env.owned, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(env.quiets, (std::vector<int>{1, 1, 1}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Success");
  EXPECT_EQ(boxes[0].icon, EBoxIcon::kInformation);
  EXPECT_EQ(boxes[0].text, "Configuration Updates completed.\n Success on 3 out of 3 APs\n");
  // Each unit's status lines come in the run's order, before the summary.
  EXPECT_EQ(log.rfind("Starting to update configuration on devices\n", 0), 0u) << log;
  const size_t summary = log.find("Success on 3 out of 3 APs");
  const size_t first = log.find("status of ap3");
  const size_t last = log.find("status of ap1");
  EXPECT_NE(summary, std::string::npos);
  EXPECT_LT(first, last);
  EXPECT_LT(last, summary) << log;

  // One failing transfer and one unit without channel override: both count as failures.
  env.Reset();
  env.failName = "ap2";
  boxes.clear();
  picked[0]->m_msgOptVersion = 2;
  ConfigUpdateOperation(picked, env, run);
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(env.requests.size(), 2u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].icon, EBoxIcon::kError);
  EXPECT_NE(log.find("This AP ap1(10.0.0.1) - maintain channel overridenot supported by this F/W (05.80.00.00.00.00)!"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Success on 1 out of 3 APs"), std::string::npos);
}

// Clear All during a run: the dialog forgets its units, the run ends at once (the stuck transfer is
// cancelled), and no result touches a freed unit.
TEST_F(UpdCfgTest, UnitsRemovedDuringARunEndItAndAreForgotten) {
  CUpdCfgMulti dialog({Unit(1, 2, 1), Unit(2, 2, 2)});
  dialog.OnInitDialog();
  std::atomic<int> transfers{0};
  dialog.SetTransfer([&](const ConfigTransferRequest&, const TransferUnitFacts&, const TransferControlPtr& control,
                         std::string&) {
    ++transfers;
    while (!control->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
  });
  Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), ConfigImage(2));
  dialog.show();
  dialog.OnStart();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (transfers.load() == 0 && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(transfers.load(), 1);
  dialog.OnUnitsRemoved();
  units.clear();  // the records are freed, as Clear All does after telling the holders
  EXPECT_TRUE(WaitRun(dialog));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(transfers.load(), 1);
  EXPECT_EQ(dialog.LastSuccesses(), 0);
  EXPECT_TRUE(boxes.empty());
  for (const UpdateUnitRow& row : dialog.Rows()) EXPECT_FALSE(row.m_Unit.IsSet());
}

// The columns are shared out over the list's width once the window is laid out.
TEST_F(UpdCfgTest, ManyUnitColumnsFollowTheLaidOutWidth) {
  CUpdCfgMulti dialog({Unit(1, 2, 1), Unit(2, 2, 2)});
  dialog.OnInitDialog();
  dialog.show();
  QCoreApplication::processEvents();
  const int share = dialog.List()->viewport()->width() / 30;
  ASSERT_GT(share, 10);
  EXPECT_EQ(dialog.List()->columnWidth(0), 3 * share);
  EXPECT_EQ(dialog.List()->columnWidth(8), 5 * share);
}

// At the window's default size the shares show whole addresses: the widest IPv4 address and MACs
// with letters in them, in the font in use.
TEST_F(UpdCfgTest, ManyUnitAddressColumnsShowWholeAddressesAtTheDefaultSize) {
  std::vector<CAccessPoint*> selected;
  for (uint8_t last : {0x55, 0xAB, 0xCD, 0xEF}) selected.push_back(Unit(last, 2, 1));
  selected[0]->GetFirstInterface()->SetIp(CIpAddr(0xFFFFFFFFu));
  CUpdCfgMulti dialog(selected);
  const QSize defaultSize = dialog.size();
  dialog.OnInitDialog();
  dialog.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(dialog.size(), defaultSize);
  QTreeWidget* list = dialog.List();
  ASSERT_EQ(list->topLevelItem(0)->text(kUpdateRowIpColumn), "255.255.255.255");
  ASSERT_EQ(list->topLevelItem(0)->text(kUpdateRowMacColumn), "00:11:22:33:44:55");
  const auto& view = static_cast<const QAbstractItemView&>(*list);
  for (int column : {kUpdateRowIpColumn, kUpdateRowMacColumn}) {
    EXPECT_GE(list->columnWidth(column), view.sizeHintForColumn(column)) << column;
  }
}

TEST_F(UpdCfgTest, MixedSelectionsAreRefusedBeforeTheDialog) {
  bool opened = false;
  ConfigUpdateRunners run;
  run.m_Many = [&](CUpdCfgMulti&) {
    opened = true;
    return 0;
  };
  ConfigUpdateOperation({Unit(1, 2, 1, "WMX2"), Unit(2, 2, 1, "DOBK"), Unit(3, 2, 1, "WMX2")}, env, run);
  ConfigUpdateOperation({Unit(4, 2), Unit(5, 7)}, env, run);
  EXPECT_FALSE(opened);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_NE(boxes[0].text.find("WMX2 , DOBK are different products"), std::string::npos);
  EXPECT_EQ(boxes[1].text.rfind("A mix of Network Types", 0), 0u);
  for (const Box& box : boxes) EXPECT_EQ(box.icon, EBoxIcon::kError) << box.text;
}

TEST_F(UpdCfgTest, ListCommandsMoveRemoveAndEditRows) {
  CUpdCfgMulti dialog({Unit(1, 2, 1), Unit(2, 2, 2), Unit(3, 2, 3)});
  dialog.OnInitDialog();
  const auto names = [&] {
    std::string out;
    for (const UpdateUnitRow& row : dialog.Rows()) out += row.m_Name + " ";
    return out;
  };
  EXPECT_EQ(names(), "ap3 ap2 ap1 ");
  dialog.SelectRow(0);
  EXPECT_FALSE(dialog.Button(CUpdCfgMulti::kIdMoveUp)->isEnabled());
  dialog.OnMoveUp();
  EXPECT_EQ(names(), "ap3 ap2 ap1 ");
  dialog.OnMoveDown();
  EXPECT_EQ(names(), "ap2 ap3 ap1 ");
  EXPECT_EQ(dialog.SelectedRow(), 1);
  dialog.SelectRow(2);
  EXPECT_FALSE(dialog.Button(CUpdCfgMulti::kIdMoveDown)->isEnabled());
  dialog.OnMoveDown();
  EXPECT_EQ(names(), "ap2 ap3 ap1 ");
  dialog.OnMoveUp();
  EXPECT_EQ(names(), "ap2 ap1 ap3 ");

  dialog.SetModDlgRunner([&](CUpdCfgModDlg& mod) {
    EXPECT_EQ(mod.NameEdit()->text().toStdString(), "ap1");
    Type(mod.NameEdit(), "renamed");
    Type(mod.AddressEdit(), "10.1.1.1");
    mod.DhcpCheck()->click();
    EXPECT_FALSE(mod.AddressEdit()->isEnabled());
    mod.accept();
    return mod.result();
  });
  dialog.OnEdit();
  EXPECT_EQ(dialog.Rows()[1].m_Name, "renamed");
  EXPECT_EQ(dialog.Rows()[1].m_IpAddress, "10.1.1.1");
  EXPECT_TRUE(dialog.Rows()[1].m_UseDhcp);
  EXPECT_EQ(dialog.List()->topLevelItem(1)->text(2).toStdString(), "Yes");
  EXPECT_NE(dialog.LogText().find("Updating AP name renamed IP 10.1.1.1 DHCP yes"), std::string::npos);

  // With every row removed a run counts 0 of 0 and says so as a success.
  while (!dialog.Rows().empty()) {
    dialog.SelectRow(0);
    dialog.OnRemove();
  }
  int transfers = 0;
  dialog.SetTransfer([&](const ConfigTransferRequest&, const TransferUnitFacts&, const TransferControlPtr&,
                         std::string&) { return ++transfers, 1; });
  // No configuration image is needed for that: Start refuses no empty path.
  dialog.OnStart();
  ASSERT_TRUE(WaitRun(dialog));
  EXPECT_EQ(transfers, 0);
  EXPECT_EQ(dialog.LastSuccesses(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Success");
  EXPECT_NE(dialog.LogText().find("Success on 0 out of 0 APs"), std::string::npos);
}

// Start refuses only what all rows share, before anything is sent: the image at the path as typed
// (its mode is the one the warning compares) and the firmware to go with it. The row editor refuses
// a typed name or address no unit can take, or another row's address.
TEST_F(UpdCfgTest, ManyUnitStartRefusesTheSharedFieldsFirst) {
  CAccessPoint* a = Unit(1, 2, 1);
  CAccessPoint* b = Unit(2, 2, 2);
  for (CAccessPoint* unit : {a, b}) unit->GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
  owner.units = {a, b};
  CUpdCfgMulti dialog({a, b});
  dialog.OnInitDialog();
  int transfers = 0;
  dialog.SetTransfer([&](const ConfigTransferRequest&, const TransferUnitFacts&, const TransferControlPtr&,
                         std::string&) { return ++transfers, 1; });
  const std::string corrupt = scratch.Path("corrupt-fw.img");
  {
    std::string image(4096, 'x');
    WriteBytes(corrupt, std::vector<uint8_t>(image.begin(), image.end()));
  }
  struct Case {
    std::string image;
    std::string firmware;  // "": include firmware off
    const char* says;
  } cases[] = {
      {scratch.Root(), "", "\"Config image\" file cannot be read"},
      {ConfigImage(2), corrupt, "is not a firmware image"},
      {ConfigImage(2), scratch.Path("missing-fw.img"), "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image + " " + c.firmware);
    boxes.clear();
    dialog.Check(CUpdCfgMulti::kIdIncludeFirmware)->setChecked(!c.firmware.empty());
    dialog.OnIncludeFirmware();
    Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), c.image);
    Type(dialog.Edit(CUpdCfgMulti::kIdFirmwareFile), c.firmware);
    dialog.OnStart();
    EXPECT_TRUE(WaitRun(dialog));
    EXPECT_EQ(transfers, 0);
    EXPECT_EQ(dialog.LogText().find("Starting to update configuration"), std::string::npos);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].text.find(c.says), std::string::npos) << boxes[0].text;
    EXPECT_NE(dialog.LogText().find(c.says), std::string::npos) << dialog.LogText();
  }
  dialog.Check(CUpdCfgMulti::kIdIncludeFirmware)->setChecked(false);
  dialog.OnIncludeFirmware();

  // The row editor refuses another row's address and a typed name the unit cannot hold.
  dialog.SelectRow(0);
  std::vector<std::string> editorBoxes;
  dialog.SetModDlgRunner([&](CUpdCfgModDlg& mod) {
    const auto attempt = [&](const char* name, const char* address) {
      boxes.clear();
      Type(mod.NameEdit(), name);
      Type(mod.AddressEdit(), address);
      mod.accept();
      editorBoxes.push_back(boxes.empty() ? std::string() : boxes[0].text);
    };
    attempt("ap2", "10.0.0.1");
    attempt("a-name-of-thirty-three-characters", "10.0.0.22");
    attempt("ap2", "255.255.255.255");
    attempt("ap2-new", "10.0.0.22");
    return mod.result();
  });
  dialog.OnEdit();
  ASSERT_EQ(editorBoxes.size(), 4u);
  EXPECT_NE(editorBoxes[0].find("IP address 10.0.0.1 is held by row 2 (ap1)"), std::string::npos) << editorBoxes[0];
  EXPECT_NE(editorBoxes[1].find("is 33 bytes long"), std::string::npos) << editorBoxes[1];
  EXPECT_NE(editorBoxes[2].find("broadcast address"), std::string::npos) << editorBoxes[2];
  EXPECT_TRUE(editorBoxes[3].empty()) << editorBoxes[3];
  EXPECT_EQ(dialog.Rows()[0].m_IpAddress, "10.0.0.22");
  EXPECT_EQ(dialog.Rows()[0].m_Name, "ap2-new");

  // All is well now; the typed image's mode (Repeater) is the one asked about, and the firmware
  // image that passes the check goes with the configuration.
  boxes.clear();
  questions.clear();
  answerOk = true;
  WriteBytes(scratch.Path("fw.img"), MakeFirmwareCombo());
  dialog.Check(CUpdCfgMulti::kIdIncludeFirmware)->setChecked(true);
  dialog.OnIncludeFirmware();
  Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), ConfigImage(7));
  Type(dialog.Edit(CUpdCfgMulti::kIdFirmwareFile), scratch.Path("fw.img"));
  dialog.OnStart();
  EXPECT_TRUE(WaitRun(dialog));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("The netmode (Repeater)"), std::string::npos) << questions[0];
  EXPECT_EQ(transfers, 2);
  EXPECT_EQ(dialog.LastSuccesses(), 2);
  owner.units.clear();
}

// Each row goes out as it stands at its turn. A row whose typed address a unit on the network has
// taken meanwhile is skipped with its own line and counted as a failure; the other rows run. What
// came from a unit goes back unjudged: its own name (bytes outside the printable set too), its own
// address, and with maintain channel its own channel, also where its country is not in the table.
// An address only a lost unit holds is asked about once at Start: No sends nothing, Yes runs.
TEST_F(UpdCfgTest, ManyUnitRowThatCannotGoIsSkippedAndTheOthersRun) {
  CAccessPoint* own = Unit(1, 2, 3);       // its own name, address and channel
  CAccessPoint* typed = Unit(2, 2, 2);     // an address typed for it, which another unit takes
  CAccessPoint* ontoLost = Unit(3, 2, 1);  // an address typed for it that a lost unit holds
  CAccessPoint* taker = Unit(9);
  CAccessPoint* lost = Unit(8);
  own->SetName("caf\xe9\x01");
  own->m_channel = 6;  // no country in the table ("WMX2"): it keeps its own channel
  for (CAccessPoint* unit : {own, typed, ontoLost, taker, lost}) {
    unit->GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
  }
  lost->SetMissCount(kMaxMissedReplies + 1);
  ASSERT_TRUE(lost->IsLost());
  owner.units = {own, typed, ontoLost, taker, lost};
  CUpdCfgMulti dialog({own, typed, ontoLost});
  dialog.OnInitDialog();
  std::vector<ConfigTransferRequest> sent;
  dialog.SetTransfer([&](const ConfigTransferRequest& request, const TransferUnitFacts&, const TransferControlPtr&,
                         std::string&) {
    sent.push_back(request);
    return 1;
  });
  ASSERT_EQ(dialog.Rows()[0].m_Unit.Get(), own);
  dialog.SelectRow(1);
  dialog.SetModDlgRunner([&](CUpdCfgModDlg& mod) {
    Type(mod.AddressEdit(), "10.0.0.50");
    mod.accept();
    return mod.result();
  });
  dialog.OnEdit();
  dialog.SelectRow(2);
  dialog.SetModDlgRunner([&](CUpdCfgModDlg& mod) {
    Type(mod.AddressEdit(), "10.0.0.8");  // the lost unit's: asked about, Yes
    mod.accept();
    return mod.result();
  });
  questions.clear();
  dialog.OnEdit();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("10.0.0.8 is held by the unit ap8, which the list shows as lost"), std::string::npos)
      << questions[0];
  ASSERT_EQ(dialog.Rows()[1].m_IpAddress, "10.0.0.50");
  ASSERT_EQ(dialog.Rows()[2].m_IpAddress, "10.0.0.8");
  // Between the edit and the run, a unit on the network takes the typed address.
  taker->GetFirstInterface()->SetIp(CIpAddr(0x0A000032u));  // 10.0.0.50
  dialog.Check(CUpdCfgMulti::kIdMaintainChannel)->setChecked(true);
  Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), ConfigImage(2));

  struct Case {
    bool answer;      // to the question about the lost unit's address
    size_t sent;      // transfers
    int successes;
  } cases[] = {{false, 0, -1}, {true, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    questions.clear();
    boxes.clear();
    sent.clear();
    answerYes = c.answer;
    dialog.OnStart();
    EXPECT_TRUE(WaitRun(dialog));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("Row 3 (ap3): The IP address 10.0.0.8 is held by the unit ap8, which the list shows "
                                "as lost"),
              std::string::npos)
        << questions[0];
    // The row that cannot go is not asked about: it is skipped at its turn.
    EXPECT_EQ(questions[0].find("Row 2"), std::string::npos) << questions[0];
    ASSERT_EQ(sent.size(), c.sent);
    if (!c.answer) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_NE(dialog.LogText().find("Configuration Updates aborted by User!"), std::string::npos);
      continue;
    }
    EXPECT_EQ(sent[0].m_Unit.Get(), own);
    EXPECT_EQ(sent[0].m_Name, "caf\xe9\x01");
    EXPECT_EQ(sent[0].m_IpAddress, "10.0.0.1");
    EXPECT_EQ(sent[0].m_Channel, "6");
    EXPECT_NE(sent[0].m_Flags & kTransferChannelOverride, 0);
    EXPECT_EQ(sent[1].m_Unit.Get(), ontoLost);
    EXPECT_EQ(sent[1].m_IpAddress, "10.0.0.8");
    EXPECT_EQ(dialog.LastSuccesses(), c.successes);
    const std::string log = dialog.LogText();
    EXPECT_NE(log.find("Row 2 (ap2): The IP address 10.0.0.50 is held by the unit ap9: two hosts cannot share one "
                       "address. The row is skipped."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Success on 2 out of 3 APs"), std::string::npos) << log;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
  }
  owner.units.clear();
}

// The update windows set no netmask, and the image may bring another: a typed address is judged as a
// host without the unit's subnet, so the ends of the unit's /24 go, while what no unit can use is
// still refused. An address outside the subnet of the PC's adapter is no question either. So it is
// at Update Configuration's OK, in the row editor, at the many-unit Start and at each row's turn.
TEST_F(UpdCfgTest, TypedAddressesAreJudgedWithoutTheUnitsMaskOrTheAdaptersSubnet) {
  CAdapterInfo info;
  info.index = 1;
  info.address = CIpAddr(0x0A000064u);  // 10.0.0.100/24
  info.mask = CIpAddr(0xFFFFFF00u);
  const std::shared_ptr<CIpInterface> adapter =
      CIpInterface::Create(info, 0, std::make_shared<CSocketHooks>(), /*openSockets=*/false);
  CAccessPoint* a = Unit(1, 2, 2);
  CAccessPoint* b = Unit(2, 2, 1);
  for (CAccessPoint* unit : {a, b}) {
    unit->GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
    unit->GetFirstInterface()->SetLocalInterface(adapter.get());
  }
  SetArpCacheReader([] { return std::vector<CArpRow>(); });
  const std::string image = ConfigImage(2);
  struct Case {
    const char* address;
    const char* refused;  // "": goes without a question
  } cases[] = {
      {"10.0.0.255", ""},  // the broadcast address of the unit's /24
      {"10.0.0.0", ""},    // its network address
      {"10.7.0.5", ""},    // outside the adapter's subnet
      {"0.0.0.9", "lies in 0.0.0.0/8"},
      {"224.0.0.9", "multicast"},
      {"255.255.255.255", "broadcast address of every network"},
  };
  CUpdCfgMulti many({a, b});
  many.OnInitDialog();
  std::vector<std::string> sent;
  many.SetTransfer([&](const ConfigTransferRequest& request, const TransferUnitFacts&, const TransferControlPtr&,
                       std::string&) {
    sent.push_back(request.m_IpAddress);
    return 1;
  });
  Type(many.Edit(CUpdCfgMulti::kIdConfigFile), image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const bool goes = c.refused[0] == 0;
    boxes.clear();
    questions.clear();
    CUpdCfgDlg one(*a);
    one.OnInitDialog();
    Type(one.Edit(CUpdCfgDlg::kIdConfigFile), image);
    Type(one.Edit(CUpdCfgDlg::kIdAddress), c.address);
    one.OnOK();
    EXPECT_EQ(one.result() == QDialog::Accepted, goes);

    UpdateUnitRow row = BuildUpdateRows({a}).front();
    CUpdCfgModDlg editor(row);
    editor.OnInitDialog();
    Type(editor.AddressEdit(), c.address);
    editor.accept();
    EXPECT_EQ(editor.result() == QDialog::Accepted, goes);
    EXPECT_TRUE(questions.empty()) << questions[0];
    if (goes) {
      EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    } else {
      ASSERT_EQ(boxes.size(), 2u);
      for (const Box& box : boxes) EXPECT_NE(box.text.find(c.refused), std::string::npos) << box.text;
      continue;
    }

    // The many-unit run: the row is edited, Start asks nothing, and the row goes at its turn.
    many.SelectRow(0);
    many.SetModDlgRunner([&](CUpdCfgModDlg& mod) {
      Type(mod.AddressEdit(), c.address);
      mod.accept();
      return mod.result();
    });
    many.OnEdit();
    ASSERT_EQ(many.Rows()[0].m_IpAddress, c.address);
    sent.clear();
    many.OnStart();
    EXPECT_TRUE(WaitRun(many));
    EXPECT_TRUE(questions.empty()) << questions[0];
    EXPECT_EQ(sent, (std::vector<std::string>{c.address, "10.0.0.2"})) << many.LogText();
    EXPECT_EQ(many.LastSuccesses(), 2) << many.LogText();
  }
  SetArpCacheReader({});
  for (CAccessPoint* unit : {a, b}) unit->GetFirstInterface()->SetLocalInterface(nullptr);
}

TEST_F(UpdCfgTest, ManyUnitsDhcpAnswerAndFirstRowModeCheck) {
  CAccessPoint* old = Unit(1, 2, 1);
  old->m_software = {0x05, 0x40, 0, 0, 0, 0};
  CAccessPoint* dhcp = Unit(2, 2, 2);
  dhcp->m_flags = kFlagDhcp;
  answerYes = false;
  CUpdCfgMulti dialog({old, dhcp});
  dialog.OnInitDialog();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "    Are these Units all using DHCP?");
  for (const UpdateUnitRow& row : dialog.Rows()) EXPECT_FALSE(row.m_UseDhcp);
  EXPECT_FALSE(dialog.Edit(CUpdCfgMulti::kIdFirmwareFile)->isEnabled());

  dialog.SetTransfer([&](const ConfigTransferRequest&, const TransferUnitFacts&, const TransferControlPtr&,
                         std::string&) { return 1; });
  chosen = ConfigImage(7);
  dialog.OnBrowseConfig();
  EXPECT_EQ(dialog.Edit(CUpdCfgMulti::kIdModeText)->text().toStdString(), "Repeater");
  questions.clear();
  answerOk = false;
  dialog.OnStart();
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(dialog.LastSuccesses(), 0);
  ASSERT_EQ(questions.size(), 1u);  // asked once, for the first row
  EXPECT_NE(dialog.LogText().find("Configuration Updates aborted by User!"), std::string::npos);
  EXPECT_TRUE(boxes.empty());
  answerOk = true;
  dialog.OnStart();
  ASSERT_TRUE(WaitRun(dialog));
  EXPECT_EQ(dialog.LastSuccesses(), 2);
  EXPECT_NE(dialog.LogText().find("User Selected to continue with the updates!"), std::string::npos);
}

}  // namespace
