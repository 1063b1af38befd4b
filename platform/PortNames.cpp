#include "platform/PortNames.h"

#include <algorithm>

namespace {

// The number that starts at `at`, and the position after it.
qsizetype DigitsEnd(const QString& s, qsizetype at) {
  while (at < s.size() && s[at].isDigit()) ++at;
  return at;
}

}  // namespace

bool PortNameLess(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      const qsizetype ei = DigitsEnd(a, i), ej = DigitsEnd(b, j);
      // Leading zeros do not make a number bigger.
      qsizetype si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
      if (c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    const int c = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
    if (c != 0) return c < 0;
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  return a < b;  // one order for names that differ only in case or zeros
}

void SortPortNames(QStringList& names) {
  std::sort(names.begin(), names.end(), PortNameLess);
}

QString PortLabel(const QString& name, const QString& description) {
  const QString said = description.trimmed();
  // Some drivers name the port in their description already.
  if (said.isEmpty() || said == name) return name;
  return name + QString::fromUtf8(" \u2014 ") + said;
}
