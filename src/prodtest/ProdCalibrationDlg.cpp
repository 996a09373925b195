// The bench calibration dialog.
#include "prodtest/ProdCalibrationDlg.h"

#include <QTimerEvent>

CProdCalibrationDlg::CProdCalibrationDlg(IProdCalibrationHost& host, ProdCalibrationSetup setup, QWidget* parent)
    : QDialog(parent), m_Host(host), m_Setup(std::move(setup)) {}

CProdCalibrationDlg::~CProdCalibrationDlg() = default;

void CProdCalibrationDlg::OnRunProgress(unsigned /*channelIndex*/) {}
void CProdCalibrationDlg::OnRunFinished(const std::vector<ProdRssiRecord>& /*readings*/) {}
void CProdCalibrationDlg::OnRunFailed() {}
void CProdCalibrationDlg::Step() {}
void CProdCalibrationDlg::OnClose() {}
void CProdCalibrationDlg::AppendLine(const std::string& /*text*/, uint32_t /*colour*/) {}
void CProdCalibrationDlg::AppendLineSized(const std::string& /*text*/, uint32_t /*colour*/, int /*size*/) {}
void CProdCalibrationDlg::timerEvent(QTimerEvent* event) { QDialog::timerEvent(event); }
void CProdCalibrationDlg::OnInitDialog() {}
void CProdCalibrationDlg::StartRun(const char* /*caption*/, const char* /*message*/) {}
void CProdCalibrationDlg::Finish() {}
void CProdCalibrationDlg::Reset() {}
void CProdCalibrationDlg::ShowProgress(bool /*show*/) {}
