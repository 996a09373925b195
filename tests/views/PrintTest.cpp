// Printing to PDF: the list report's pages and headings, and the page grid of a drawing.
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "views/AppPrinter.h"
#include "views/ListCtrlPrint.h"
#include "views/PdfTestSupport.h"
#include "views/PrintMixin.h"
#include "ui/AppMessageBox.h"

namespace {

constexpr int kMainListColumns = 32;

// Fixed rows as a list would show them.
class FixedList : public IListPrintSource {
 public:
  FixedList(int rows, int columns) : m_Rows(rows), m_Columns(columns) {}
  int GetItemCount() const override { return m_Rows; }
  int GetColumnCount() const override { return m_Columns; }
  std::vector<int> GetColumnOrder() const override {
    // Shown in reverse order, so the report must follow the order, not the index.
    std::vector<int> order;
    for (int column = m_Columns - 1; column >= 0; --column) {
      order.push_back(column);
    }
    return order;
  }
  int GetColumnWidth(int column) const override { return column == m_Hidden ? 0 : 70; }
  std::string GetHeading(int column) const override { return "Head" + std::to_string(column); }
  std::string GetItemText(int row, int column) const override {
    return "R" + std::to_string(row) + "C" + std::to_string(column);
  }
  int GetRowHeight() const override { return 18; }
  int GetHeaderHeight() const override { return 20; }
  QFont GetFont() const override {
    QFont font;
    font.setPixelSize(12);
    return font;
  }
  int GetScreenDpiY() const override { return 96; }

  int m_Rows;
  int m_Columns;
  int m_Hidden = -1;
};

class ListReportTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
};

TEST_F(ListReportTest, PagesForRowCounts) {
  // Rows per page of this list on A4 landscape.
  FixedList probe(1, kMainListColumns);
  CListCtrlPrint measure;
  auto printer = PdfPrinter(dir.filePath("probe.pdf"));
  ASSERT_TRUE(measure.OnPreparePrinting(*printer, &probe));
  const int perPage = measure.GetRowsPerPage();
  ASSERT_GT(perPage, 5);

  struct Case {
    int rows;
    int pages;  // 0: nothing is printed
  };
  const Case cases[] = {
      {0, 0}, {1, 1}, {perPage - 1, 1}, {perPage, 1}, {perPage + 1, 2}, {2 * perPage, 2}, {2 * perPage + 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const QString path = dir.filePath(QString("rows%1.pdf").arg(c.rows));
    auto pdf = PdfPrinter(path);
    FixedList list(c.rows, kMainListColumns);
    CListCtrlPrint report;
    EXPECT_EQ(report.Print(*pdf, list, "Units", "2024-05-01"), c.pages > 0);
    if (c.pages > 0) {
      EXPECT_EQ(report.GetLastPage(), c.pages);
      EXPECT_EQ(PdfPages(path), c.pages);
    }
  }
}

TEST_F(ListReportTest, EveryHeadingAndEveryRowIsPrinted) {
  const QString path = dir.filePath("headings.pdf");
  auto pdf = PdfPrinter(path);
  FixedList list(45, kMainListColumns);
  list.m_Hidden = 7;
  CListCtrlPrint report;
  ASSERT_TRUE(report.Print(*pdf, list, "Wavimorph units", "1 May 2024"));
  EXPECT_EQ(pdf->pageLayout().orientation(), QPageLayout::Landscape);
  const QString text = PdfText(path);
  for (int column = 0; column < kMainListColumns; ++column) {
    if (column == list.m_Hidden) {
      EXPECT_FALSE(text.contains(QString("Head%1 ").arg(column))) << column;
    } else {
      EXPECT_TRUE(text.contains(QString("Head%1").arg(column))) << column;
    }
  }
  EXPECT_TRUE(text.contains("R0C31"));
  EXPECT_TRUE(text.contains("R44C0"));
  EXPECT_TRUE(text.contains("Wavimorph units"));
  EXPECT_TRUE(text.contains("1 May 2024"));
  // The headings are on every page, the report fits the paper's width: the last column shown
  // (column 0) is on the page.
  EXPECT_EQ(text.count("Head31"), report.GetLastPage());
  EXPECT_EQ(text.count("Head0 ") + text.count("Head0\n"), report.GetLastPage());
}

TEST_F(ListReportTest, TitleFontIsTheListFontBoldWithItsHeightValueRaisedBy22) {
  // The list's font (12 pixels, a character height: value -12) gives a title of value 10, a cell
  // height of 10 pixels; a list font of 30 pixels gives value -8, characters of 8 pixels.
  FixedList list(3, kMainListColumns);
  auto printer = PdfPrinter(dir.filePath("title.pdf"));
  CListCtrlPrint report;
  ASSERT_TRUE(report.OnPreparePrinting(*printer, &list));
  report.OnBeginPrinting(*printer, "Units", "");
  const QFont& title = report.GetTitleFont();
  EXPECT_EQ(title.weight(), QFont::Bold);
  EXPECT_EQ(CListCtrlPrint::FontHeightValue(report.GetBodyFont()), -12);
  EXPECT_NEAR(QFontMetrics(title).height(), 10, 1);
  EXPECT_EQ(report.GetBodyFont().weight(), QFont::Normal);
  report.OnEndPrinting();

  QFont big;
  big.setPixelSize(30);
  EXPECT_EQ(CListCtrlPrint::FontHeightValue(big), -30);
  EXPECT_EQ(CListCtrlPrint::FontFromHeightValue(big, -30 + CListCtrlPrint::kTitleHeightIncrease).pixelSize(), 8);
  EXPECT_EQ(CListCtrlPrint::FontFromHeightValue(big, 0).pixelSize(), 30);
  EXPECT_NEAR(QFontMetrics(CListCtrlPrint::FontFromHeightValue(big, 40)).height(), 40, 2);
}

// A cell or heading wider than its column is cut at the column's edge with an ellipsis; the next
// column's text stands whole beside it.
TEST_F(ListReportTest, TextWiderThanItsColumnIsCutAndNeverRunsIntoTheNext) {
  class LongCells : public FixedList {
   public:
    LongCells() : FixedList(2, 3) {}
    std::string GetHeading(int column) const override {
      return column == 2 ? "HeadingMuchTooLongForItsColumn" : FixedList::GetHeading(column);
    }
    std::string GetItemText(int row, int column) const override {
      return column == 2 ? "LongTextThatCannotFitInSeventyPixels" : FixedList::GetItemText(row, column);
    }
  };
  const QString path = dir.filePath("long.pdf");
  auto pdf = PdfPrinter(path);
  LongCells list;
  CListCtrlPrint report;
  ASSERT_TRUE(report.Print(*pdf, list, "Units", ""));
  const QString text = PdfText(path);
  EXPECT_FALSE(text.contains("LongTextThatCannotFitInSeventyPixels")) << text.toStdString();
  EXPECT_FALSE(text.contains("HeadingMuchTooLongForItsColumn")) << text.toStdString();
  EXPECT_TRUE(text.contains("LongText")) << text.toStdString();
  EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
  EXPECT_TRUE(text.contains("R0C1"));  // the column shown after it (the order runs backwards)
}

TEST_F(ListReportTest, NoPageOfNoSizeAndNoRowsNeverDivideByZero) {
  FixedList list(10, kMainListColumns);
  CListCtrlPrint report;
  auto printer = PdfPrinter(dir.filePath("unused.pdf"));
  ASSERT_TRUE(report.OnPreparePrinting(*printer, &list));
  struct Case {
    int horz, vert, dpi;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{0, 5000, 600}, Case{5000, 0, 600}, Case{5000, 50, 600}}) {
    report.CalcMetrics(c.horz, c.vert, c.dpi);
    EXPECT_EQ(report.GetRowsPerPage(), 0);
  }
  EXPECT_EQ(CListCtrlPrint::PagesFor(10, 0), 0);
  EXPECT_EQ(CListCtrlPrint::PagesFor(0, 40), 0);
  EXPECT_EQ(CListCtrlPrint::PagesFor(80, 40), 2);
  EXPECT_FALSE(report.OnPreparePrinting(*printer, nullptr));
}

// A drawing of a given size that marks each corner so pages can be told apart.
class Drawing : public CPrintMixin {
 public:
  explicit Drawing(QSize extent) : m_Extent(extent) {}
  void DrawPage(QPainter& painter) override {
    QFont font;
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawRect(QRect(QPoint(0, 0), m_Extent));
    for (int x = 0; x < m_Extent.width(); x += 500) {
      painter.drawText(x + 20, 60, QString("Mark%1").arg(x / 500));
    }
  }
  QSize GetExtent() const override { return m_Extent; }
  QSize m_Extent;
};

std::unique_ptr<QPrinter> PdfPrinterOfSize(const QString& path, QSizeF inches) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(path);
  printer->setFullPage(true);
  printer->setPageLayout(QPageLayout(QPageSize(inches, QPageSize::Inch), QPageLayout::Portrait, QMarginsF()));
  return printer;
}

TEST(PrintMixinTest, PageGridAtThePrintScale) {
  QTemporaryDir dir;
  // A printable area whose smaller side is 8 inches: scale base 800 x 3 / 40 = 60.
  auto printer = PdfPrinterOfSize(dir.filePath("grid.pdf"), QSizeF(8, 10));
  Drawing drawing(QSize(1000, 700));
  ASSERT_TRUE(drawing.SetupPages(printer.get()));
  EXPECT_EQ(drawing.GetScaleBase(), 60);
  // The page in hundredths of an inch (800 x 1000) at scale 100 / 60 holds 480 x 600 pixels of the
  // drawing, whatever the printer's resolution.
  EXPECT_EQ(drawing.GetPageRect().width(), 480);
  EXPECT_EQ(drawing.GetPageRect().height(), 600);
  EXPECT_EQ(drawing.GetColumns(), 3);
  EXPECT_EQ(drawing.GetRows(), 2);

  // A drawing four pages wide prints as four pages.
  Drawing wide(QSize(4 * drawing.GetPageRect().width() - 10, 500));
  const QString path = dir.filePath("wide.pdf");
  auto widePrinter = PdfPrinterOfSize(path, QSizeF(8, 10));
  ASSERT_TRUE(wide.PrintAll(*widePrinter));
  EXPECT_EQ(wide.GetColumns(), 4);
  EXPECT_EQ(wide.GetRows(), 1);
  EXPECT_EQ(PdfPages(path), 4);
  const QString text = PdfText(path);
  EXPECT_TRUE(text.contains("Mark0"));
  EXPECT_TRUE(text.contains(QString("Mark%1").arg((wide.m_Extent.width() - 300) / 500)));
}

// What lies on the paper: at print scale 100 a page of 8 inches holds 480 pixels of the drawing,
// 60 to the inch, so a mark 400 pixels in prints 6.67 inches (480 points) from the edge, also on a
// printer of 1200 dots per inch; fitted to the page the drawing spans the page's width.
TEST(PrintMixinTest, TheDrawingFillsThePaperAtItsScale) {
  QTemporaryDir dir;
  class Marks : public CPrintMixin {
   public:
    void DrawPage(QPainter& painter) override {
      QFont font;
      font.setPixelSize(10);
      painter.setFont(font);
      painter.drawText(20, 30, "LeftMark");
      painter.drawText(400, 30, "RightMark");
    }
    QSize GetExtent() const override { return QSize(470, 500); }
  };
  const auto xOf = [](const QString& pdf, const QString& word) {
    const QString html = RunTool("pdftotext", {"-bbox", pdf, "-"});
    const int at = html.indexOf(">" + word + "<");
    const int x = html.lastIndexOf("xMin=\"", at);
    return at < 0 || x < 0 ? -1.0 : html.mid(x + 6, html.indexOf('"', x + 6) - x - 6).toDouble();
  };
  const QString scaled = dir.filePath("scaled.pdf");
  auto printer = PdfPrinterOfSize(scaled, QSizeF(8, 10));
  ASSERT_EQ(printer->resolution(), 1200);
  Marks marks;
  ASSERT_TRUE(marks.PrintAll(*printer));
  EXPECT_EQ(PdfPages(scaled), 1);
  EXPECT_NEAR(xOf(scaled, "LeftMark"), 24.0, 3.0);
  EXPECT_NEAR(xOf(scaled, "RightMark"), 480.0, 3.0);

  const QString fitted = dir.filePath("fitted.pdf");
  auto fitPrinter = PdfPrinterOfSize(fitted, QSizeF(8, 10));
  Marks fit;
  fit.SetFitToPage(true);
  ASSERT_TRUE(fit.PrintAll(*fitPrinter));
  EXPECT_EQ(PdfPages(fitted), 1);
  // 8 inches (576 points) for 470 pixels.
  EXPECT_NEAR(xOf(fitted, "RightMark"), 400.0 * 576 / 470, 4.0);
}

TEST(PrintMixinTest, FitToPageAndZoomLimits) {
  QTemporaryDir dir;
  // 4800 x 6400 device pixels at 1200 dots per inch.
  auto printer = PdfPrinterOfSize(dir.filePath("fit.pdf"), QSizeF(4, 16.0 / 3.0));
  ASSERT_EQ(printer->resolution(), 1200);
  Drawing drawing(QSize(2400, 800));
  drawing.SetFitToPage(true);
  ASSERT_TRUE(drawing.SetupPages(printer.get()));
  EXPECT_EQ(drawing.GetPrintScale(), 200);
  EXPECT_EQ(drawing.GetColumns() * drawing.GetRows(), 1);

  // Far larger than the paper: the scale stays positive and the grid finite.
  Drawing huge(QSize(2000000, 800));
  huge.SetFitToPage(true);
  ASSERT_TRUE(huge.SetupPages(printer.get()));
  EXPECT_GE(huge.GetPrintScale(), 1);
  EXPECT_GT(huge.GetColumns(), 0);
  EXPECT_EQ(huge.GetRows(), 1);  // a strip far thinner than the page still gets its page

  // An empty drawing has no pages and prints nothing.
  Drawing empty(QSize(0, 0));
  EXPECT_FALSE(empty.PrintAll(*printer));

  SetAppPrinter(PdfPrinterOfSize(dir.filePath("app.pdf"), QSizeF(8, 10)));
  Drawing zoomed(QSize(1000, 700));
  zoomed.SetPrintScale(9000);
  EXPECT_FALSE(zoomed.PrintZoomIn(1.25));
  EXPECT_EQ(zoomed.GetPrintScale(), 9000);
  zoomed.SetPrintScale(100);
  EXPECT_TRUE(zoomed.PrintZoomIn(1.25));
  EXPECT_EQ(zoomed.GetPrintScale(), 125);
  EXPECT_FALSE(zoomed.PrintZoomOut(1.25, 110));
  EXPECT_TRUE(zoomed.PrintZoomOut(1.25, 50));
  EXPECT_EQ(zoomed.GetPrintScale(), 100);
  zoomed.TogglePageLayout();
  EXPECT_TRUE(zoomed.IsPageLayout());
  SetAppPrinter(nullptr);
}

// A PDF file that cannot be written is said, for the drawing and for the list, naming the file and
// why; nothing is printed and nothing is claimed.
TEST(PrintFailureTest, APdfFileThatCannotBeWrittenIsSaid) {
  QTemporaryDir dir;
  std::vector<std::string> boxes;
  SetAppMessageBox([&boxes](const std::string& text, const std::string& caption) { boxes.push_back(caption + ": " + text); });
  const std::string missing = dir.filePath("no/such/folder").toStdString();
  const std::string taken = dir.filePath("taken.pdf").toStdString();
  QDir(dir.path()).mkpath("taken.pdf/inside");  // a folder stands where the file would go
  struct Case {
    std::string file;
    std::string reason;
  } cases[] = {
      {missing + "/out.pdf", "the folder " + missing + " does not exist"},
      {taken, "the file cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    boxes.clear();
    auto printer = PdfPrinterOfSize(QString::fromStdString(c.file), QSizeF(8, 10));
    Drawing drawing(QSize(400, 300));
    EXPECT_FALSE(drawing.PrintAll(*printer));
    FixedList list(3, 2);
    CListCtrlPrint report;
    EXPECT_FALSE(report.Print(*printer, list, "Units", ""));
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "Print: The drawing could not be printed to the PDF file " + c.file + ": " + c.reason + ".",
                         "Print: The list could not be printed to the PDF file " + c.file + ": " + c.reason + "."}));
  }
  SetAppMessageBox(nullptr);
  // A job for a printer, not a file, is said to have failed on the printer.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFileName(QString());
  EXPECT_EQ(PrintFailureText(printer, "The topology").rfind("The topology could not be printed on the printer", 0), 0u);
}

}  // namespace
