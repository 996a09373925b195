// PDF output for the printing tests: an A4 PDF printer, and what poppler's tools read back from a
// file (page count, text).
#pragma once

#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

inline std::unique_ptr<QPrinter> PdfPrinter(const QString& path) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(path);
  printer->setPageSize(QPageSize(QPageSize::A4));
  return printer;
}

// The program's standard output, or an empty text when it did not finish in time.
inline QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(20000)) return QString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The page count pdfinfo reports, or -1.
inline int PdfPages(const QString& path) {
  for (const QString& line : RunTool("pdfinfo", {path}).split('\n')) {
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  }
  return -1;
}

inline QString PdfText(const QString& path) { return RunTool("pdftotext", {"-layout", path, "-"}); }
