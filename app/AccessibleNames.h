#pragma once
// What a screen reader calls each control of the window: the caption beside
// it, never the value it holds. Run again after every translation and after
// the grids are rebuilt, as the names follow the loaded language.

#include <QWidget>

class TQLanguage;

// Once per program: list boxes named by their caption. Qt's own interface
// names a list box by its current entry on Linux.
void InstallAccessibleNames();

// Every control under root that a caption label (its buddy) names takes the
// label's text; a field without one, its hint; the field of an editable
// list, the list's name; the check-box cells of a grid
// with headings, their row and column ("Telephone number 2, T3"); a grid
// without a caption, its first heading; the tree of pages, "Pages".
void NameForScreenReaders(QWidget& root, TQLanguage& language);
