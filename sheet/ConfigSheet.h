#pragma once
// The configuration sheet: what went into a unit, on one or two A4 pages, for
// the site's file, the monitoring centre and the next technician. It is built
// from the settings (code to value) as the user knows them, grouped as the
// window's pages group them, in the language asked; the access code is never
// printed. Given the device's values, what differs from them is marked as
// the window marks it and listed with the device's value. The document is
// kept, so a window can preview and print it; PDF is written without a
// display (Qt Gui only, no widgets).

#include <QDateTime>
#include <QPageLayout>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/ShownValues.h"

class QPagedPaintDevice;
class QTextDocument;

// A heading (by its position in the document) and the table it belongs to
// (by its place among the document's tables): on one page when they fit.
struct TKeepTogether {
  int Heading = 0;
  int Table = 0;
};

struct TSheetInput {
  int Generation = 2;  // 1 or 2
  // The values the sheet shows: the editors', a settings file's or a unit's.
  TSettingValues Settings;
  // The device's values; given, what differs from them is marked.
  std::optional<TSettingValues> Device;
  TDeviceLists Lists;
  // As the device reports them (8-bit text); empty: a line to fill in.
  std::string DeviceType, Serial, Version;
  QDateTime Made;
  // Empty: a line to fill in by hand.
  QString Installer, Site;
  // Where the values come from, in words ("read from the device"); may be empty.
  QString Source;
};

class TConfigSheet {
 public:
  TConfigSheet(const TSheetInput& input, const TWords& words);
  ~TConfigSheet();
  TConfigSheet(const TConfigSheet&) = delete;
  TConfigSheet& operator=(const TConfigSheet&) = delete;

  // The sheet as a document, for a preview or a printer.
  const QTextDocument& Document() const { return *FDocument; }
  // The codes whose values differ from the device's (none without them).
  const std::set<std::string>& Marked() const { return FMarked; }
  // "Configuration sheet VX8-004711": the title, also of the PDF.
  QString Title() const { return FTitle; }

  // Paints every page on a printer or a PDF writer in its own page layout,
  // each page with its number; gives the number of pages.
  int Print(QPagedPaintDevice& device) const;
  // The page a PDF has, and a printer is given before its user chooses:
  // A4 portrait with the sheet's margins.
  static QPageLayout PageLayout();
  // A PDF on A4; the file is replaced only when written whole, and only a
  // regular file is replaced. False with the reason.
  bool WritePdf(const QString& fileName, QString& error, int* pages = nullptr) const;
  // The PDF's bytes (empty when it could not be made), and its pages.
  QByteArray Pdf(int* pages = nullptr) const;

 private:
  // Moves each heading whose table would be split to the next page, so a
  // table starts under its heading and stays whole where it can.
  void KeepTogether(QTextDocument& document, qreal pageHeight) const;

  std::unique_ptr<QTextDocument> FDocument;
  std::set<std::string> FMarked;
  std::vector<TKeepTogether> FKeep;
  QString FTitle, FFooter;
};
