// The main list printed as a report: to a printer, to a PDF file when there is no printer, and in
// the print preview.
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>

#include "app/MainListView.h"
#include "views/AppPrinter.h"
#include "views/ListCtrlPrint.h"
#include "views/ListPrintSource.h"

namespace {

constexpr int kRowPadding = 4;  // pixels above and below a row's text when no row is shown yet
constexpr int kDefaultScreenDpi = 96;
constexpr const char* kPdfFileName = "units.pdf";  // offered when there is no printer

// The list as the report prints it: rows in display order, columns as the header shows them.
class CMainListPrintSource : public IListPrintSource {
 public:
  CMainListPrintSource(const QTreeView& view, const CMainListModel& model, int rowHeight)
      : m_View(view), m_Model(model), m_Rows(model.RowsInOrder()), m_RowHeight(rowHeight) {}
  int GetItemCount() const override { return static_cast<int>(m_Rows.size()); }
  int GetColumnCount() const override { return m_View.header()->count(); }
  std::vector<int> GetColumnOrder() const override {
    std::vector<int> order;
    const QHeaderView* header = m_View.header();
    for (int p = 0; p < header->count(); ++p) order.push_back(header->logicalIndex(p));
    return order;
  }
  int GetColumnWidth(int column) const override {
    const QHeaderView* header = m_View.header();
    return header->isSectionHidden(column) ? 0 : header->sectionSize(column);
  }
  std::string GetHeading(int column) const override {
    return m_Model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
  }
  std::string GetItemText(int row, int column) const override {
    if (row < 0 || row >= GetItemCount()) return {};
    const std::vector<std::string>& cells = m_Rows[static_cast<size_t>(row)]->m_Cells;
    return column >= 0 && static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)]
                                                                     : std::string();
  }
  int GetRowHeight() const override { return m_RowHeight; }
  int GetHeaderHeight() const override {
    const QHeaderView* header = m_View.header();
    return header->height() > 0 && header->isVisible() ? header->height() : header->sizeHint().height();
  }
  QFont GetFont() const override { return m_View.font(); }
  int GetScreenDpiY() const override {
    const int dpi = m_View.logicalDpiY();
    return dpi > 0 ? dpi : kDefaultScreenDpi;
  }

 private:
  const QTreeView& m_View;
  const CMainListModel& m_Model;
  std::vector<const CMainListRow*> m_Rows;
  int m_RowHeight;
};

}  // namespace

// --- printing --------------------------------------------------------------------------------

int CMainListView::PrintRowHeight() const {
  const CMainListRow* first = m_pModel->Root().m_Children.empty() ? nullptr : m_pModel->Root().m_Children[0].get();
  const int height = first != nullptr ? rowHeight(m_pModel->IndexOf(first)) : 0;
  return height > 0 ? height : fontMetrics().height() + 2 * kRowPadding;
}

bool CMainListView::PrintList(QPrinter& printer) {
  CMainListPrintSource source(*this, *m_pModel, PrintRowHeight());
  CListCtrlPrint report;
  return report.Print(printer, source, kPrintTitle, std::string());
}

bool CMainListView::OnFilePrint() {
  if (!HasPrinter()) {
    std::unique_ptr<QPrinter> pdf = OfferPdfPrinter(this, "the list", kPdfFileName);
    return pdf != nullptr && PrintList(*pdf);
  }
  QPrinter* printer = GetAppPrinter(true);
  if (printer == nullptr) return false;
  QPrintDialog dialog(printer, this);
  // The report goes to a printer; a printer that writes a file keeps its file.
  dialog.setOption(QAbstractPrintDialog::PrintToFile, printer->outputFormat() == QPrinter::PdfFormat);
  if (dialog.exec() != QDialog::Accepted) return false;
  return PrintList(*printer);
}

bool CMainListView::OnFilePrintDirect() {
  if (!HasPrinter()) {
    std::unique_ptr<QPrinter> pdf = OfferPdfPrinter(this, "the list", kPdfFileName);
    return pdf != nullptr && PrintList(*pdf);
  }
  QPrinter* printer = GetAppPrinter(true);
  return printer != nullptr && PrintList(*printer);
}

bool CMainListView::OnFilePrintPreview() {
  CMainListPrintSource source(*this, *m_pModel, PrintRowHeight());
  CListCtrlPrint report;
  // Without a printer the preview shows the pages on the default paper; its print button then
  // offers a PDF file.
  QPrinter* printer = HasPrinter() ? GetAppPrinter(true) : nullptr;
  if (printer != nullptr) return report.Preview(this, *printer, source, kPrintTitle, std::string());
  QPrinter paper(QPrinter::HighResolution);
  return report.Preview(this, paper, source, kPrintTitle, std::string());
}

bool CMainListView::PrintToPdf(const std::string& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  return PrintList(printer);
}
